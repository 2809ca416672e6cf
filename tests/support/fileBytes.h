#pragma once

// Whole files in and out, for fixtures the tests write and outputs they read.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <map>

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Every file in folder that filters lets through, with its bytes.
inline std::map<QString, QByteArray> filesIn(const QString &folder,
                                             QDir::Filters filters = QDir::Files)
{
    std::map<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(filters, QDir::Name))
        files[name] = readFile(QDir(folder).filePath(name));
    return files;
}
