#pragma once

#include <functional>
#include <optional>
#include <string>

#include <pixelquarry/Failure.h>

namespace pq::ui {

// The program's title: the caption of every error box.
inline constexpr char kApplicationTitle[] = "Pixelquarry";

// The error box: a critical message box titled "Pixelquarry" with one OK button, showing the
// failure's message by the closing-period rule. Its informative text says what the fixed
// message cannot: `where` it happened (the photograph's or the folder's path, as the command
// line's failure line names it) when that is known, why in words, and the one obvious next step
// when there is one. It is modal for the whole application and returns when the user has
// closed it.
void ShowFailure(const pq::Failure& failure, const std::string& where = {});

// The box's informative text for a failure met at `where`: one line each for the place, the
// reason and the next step, those that are known.
std::string InformativeText(const pq::Failure& failure, const std::string& where);

// Runs `action` and gives the failure that ended it, or nothing when it ran to its end: the
// one place where the desktop program catches failures. Memory that ran out reads as the
// out-of-memory text. The caller shows the failure when the action's effects are over.
std::optional<pq::Failure> FailureOf(const std::function<void()>& action);

// Runs one handler of a user action. Qt lets no exception pass through its event handling, so
// every handler that can fail is called through here: a failure ends the action where it
// occurred, is shown in the error box, and the program goes on.
// `where` names the folder the action is about, for the box.
void RunHandler(const std::function<void()>& handler, const std::string& where = {});

// Start-up before the windows: the application's name and version, its desktop entry, its icon.
void InitialiseApplication();
// Creates the three windows, each once, in this order: the main window, the about box, the
// progress window; only the main window is shown later.
void CreateApplicationWindows();
void DestroyApplicationWindows();

// The whole program: start-up, the message loop until the main window is closed, and the
// error box for a failure during start-up. Returns the exit code, which is always 0.
int RunApplication(int argc, char** argv);

}  // namespace pq::ui
