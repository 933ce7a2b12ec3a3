// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace platform {

// Which buttons a message box offers.
enum class Buttons {
    Ok, // OK only
    YesNo, // Yes and No
};

// The icon of a message box.
enum class Icon {
    None, // no icon
    Warning, // the exclamation mark
    Information, // the "i"
    Question, // the question mark
    Critical, // the stop sign
};

// The button that closed a message box.
enum class Answer {
    Ok,
    Yes,
    No,
};

// What the open-file dialog returned.
struct OpenFilesResult
{
    // Empty when cancelled; one full path for one file; for several files the folder, then
    // each file name, separated by NUL characters.
    QString fileName;
    // The selection did not fit the dialog's buffer; fileName is empty then.
    bool tooManyFiles = false;
};

// The modal prompts of the program. The window gets a real implementation, tests a double
// that answers from a script.
class Prompts
{
public:
    virtual ~Prompts() = default;

    // Shows a message box and returns the button that closed it.
    virtual Answer messageBox(const QString &text, Buttons buttons, Icon icon, const QString &title) = 0;
    // Shows an input box with a preset answer; returns the answer, or "" when cancelled.
    virtual QString inputBox(const QString &prompt, const QString &title, const QString &preset) = 0;
    // Shows the open-file dialog for several files with a title and a filter such as
    // "TIFF Files (*.tif*)|*.tif*|".
    virtual OpenFilesResult openFiles(const QString &title, const QString &filter) = 0;
    // Shows the folder picker opened on startFolder; returns the chosen folder (a root with
    // its separator, other folders without a trailing one), or "" when cancelled.
    virtual QString browseForFolder(const QString &prompt, const QString &startFolder) = 0;
};

} // namespace platform
