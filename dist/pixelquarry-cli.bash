# bash completion for pixelquarry-cli: its options, the values of an option that lists them
# (--layout left|top|right|bottom), and folders for FOLDER.
#
# The options are read from the program's own --help each time, so the completion offers
# exactly what the installed program takes. An option line of --help starts with "-"; its
# options run up to the first two blanks and are separated by ", "; an option followed by a
# word takes a value, and a word of the form a|b|c lists the values.

_pixelquarry_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # bash splits "--layout=to" at "=" into three words.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    local -a options=()
    local -A values=()  # option -> its listed values, or "" when it takes a free value
    local line forms item name value
    while IFS= read -r line; do
        [[ $line =~ ^[[:space:]]+- ]] || continue
        forms=${line#"${line%%[! ]*}"}
        forms=${forms%%  *}
        while [[ -n $forms ]]; do
            item=${forms%%, *}
            [[ $forms == *", "* ]] && forms=${forms#*, } || forms=
            name=${item%% *}
            options+=("$name")
            if [[ $item == *" "* ]]; then
                value=${item#* }
                [[ $value == *"|"* ]] && values[$name]=${value//|/ } || values[$name]=
            fi
        done
    done < <(LC_ALL=C "${COMP_WORDS[0]}" --help 2>/dev/null)

    # The word after an option that takes a value is that value.
    local word
    for word in "${!values[@]}"; do
        if [[ $prev == "$word" ]]; then
            COMPREPLY=($(compgen -W "${values[$word]}" -- "$cur"))
            return
        fi
    done

    # Options, until "--" ends them.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && break
    done
    if [[ $cur == -* ]] && ((i == COMP_CWORD)); then
        COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))
        return
    fi

    # FOLDER: folders only, with names quoted and a "/" added as for file names.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
}
complete -F _pixelquarry_cli pixelquarry-cli
