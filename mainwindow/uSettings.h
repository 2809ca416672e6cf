#pragma once

// What the window keeps between runs: the folders its dialogs were last used
// in, and the save choices.

#include "mainwindow/uSaveChoices.h"

#include <QString>

enum class DialogFolder
{
    Open,
    Save
};

// The folder the dialog was last used in, or empty before its first use.
QString savedFolder(DialogFolder dialog);
void keepFolder(DialogFolder dialog, const QString &folder);

// The save choices kept last, or the defaults when none are kept.
SaveChoices::State savedChoices();
void keepChoices(const SaveChoices::State &choices);
