# Turns one scdoc source into the compressed roff page that man reads and Debian installs.
# gzip -n leaves out the name and time stamp, so the same source gives the same bytes.
# Called as: cmake -DSCDOC=... -DGZIP=... -DINPUT=page.1.scd -DOUTPUT=page.1.gz -P MakeManPage.cmake
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${INPUT}" OUTPUT_FILE "${OUTPUT}.roff"
                RESULT_VARIABLE scdoc_result)
if(NOT scdoc_result EQUAL 0)
  file(REMOVE "${OUTPUT}.roff")
  message(FATAL_ERROR "scdoc failed on ${INPUT}")
endif()
execute_process(COMMAND "${GZIP}" -9 -n -c "${OUTPUT}.roff" OUTPUT_FILE "${OUTPUT}"
                RESULT_VARIABLE gzip_result)
file(REMOVE "${OUTPUT}.roff")
if(NOT gzip_result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
