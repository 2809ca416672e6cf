/*
 * Keeps the Open and Save dialogs' last folders and the Save dialog's choices in the platform's
 * settings for organisation and application "relieva". A folder is one string under its dialog's
 * key. The choices are one comma-joined string of six fields: keepChoices writes it and
 * savedChoices splits it back.
 */
#include "mainwindow/uSettings.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace {

QSettings settings()
{
    return QSettings(QStringLiteral("relieva"), QStringLiteral("relieva"));
}

// Users' settings from earlier versions read by these keys and formats.
const QString OpenFolderKey = QStringLiteral("folders/open");
const QString SaveFolderKey = QStringLiteral("folders/save");
const QString SaveChoicesKey = QStringLiteral("save/choices");

const QString &folderKey(DialogFolder dialog)
{
    return dialog == DialogFolder::Open ? OpenFolderKey : SaveFolderKey;
}

} // namespace

QString savedFolder(DialogFolder dialog)
{
    return settings().value(folderKey(dialog)).toString();
}

void keepFolder(DialogFolder dialog, const QString &folder)
{
    settings().setValue(folderKey(dialog), folder);
}

// The save choices as kept between runs: "engine,size,utm,across,down,fill".
SaveChoices::State savedChoices()
{
    const QStringList parts = settings().value(SaveChoicesKey).toString().split(u',');
    // A missing key reads as an empty string, which splits into one part, so the State defaults
    // come back, as they do for any other count of fields.
    if (parts.size() != 6) return {};
    // A tile count read as 0 or less becomes 1. The size is kept as read, so a field that is no
    // number gives 0, the cropped size.
    return {parts[0],
            parts[1].toInt(),
            parts[2] == u"1",
            std::max(1, parts[3].toInt()),
            std::max(1, parts[4].toInt()),
            parts[5] == u"1"};
}

void keepChoices(const SaveChoices::State &choices)
{
    const QStringList parts{choices.engine,
                            QString::number(choices.size),
                            QString::number(int(choices.utm)),
                            QString::number(choices.tilesAcross),
                            QString::number(choices.tilesDown),
                            QString::number(int(choices.fillVoids))};
    settings().setValue(SaveChoicesKey, parts.join(u','));
}
