// The settings kept between runs, in the bytes earlier versions kept them in:
// users' settings must go on reading.

#include "mainwindow/uSettings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QVariant stored(const QString &key)
{
    return QSettings(QStringLiteral("relieva"), QStringLiteral("relieva")).value(key);
}

TEST(Settings, AreKeptAsEarlierVersionsKeptThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());

    const SaveChoices::State unity{"unity", SaveChoices::NearestSize, true, 2, 3, true};
    keepChoices(unity);
    EXPECT_EQ(stored("save/choices").toString(), "unity,-1,1,2,3,1");
    EXPECT_EQ(savedChoices(), unity);
    keepChoices({});
    EXPECT_EQ(stored("save/choices").toString(), ",0,0,1,1,0");
    EXPECT_EQ(savedChoices(), SaveChoices::State{});
    // One that does not read leaves the defaults.
    QSettings(QStringLiteral("relieva"), QStringLiteral("relieva"))
        .setValue(QStringLiteral("save/choices"), QStringLiteral("unity,1025"));
    EXPECT_EQ(savedChoices(), SaveChoices::State{});

    EXPECT_EQ(savedFolder(DialogFolder::Open), "");
    keepFolder(DialogFolder::Open, "/grids");
    keepFolder(DialogFolder::Save, "/images");
    EXPECT_EQ(stored("folders/open").toString(), "/grids");
    EXPECT_EQ(stored("folders/save").toString(), "/images");
    EXPECT_EQ(savedFolder(DialogFolder::Open), "/grids");
    EXPECT_EQ(savedFolder(DialogFolder::Save), "/images");
}

} // namespace
