// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line's arguments: the options it knows, Qt's own window
// options a window start takes, the arguments as given (as bytes: a path
// need not be UTF-8), what is wrong with them, and the help text.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace quilmo {

// How many arguments the window option at argv[i] takes up (1 or 2); 0 when
// it is none (or its value is missing).
int windowOptionLength(int argc, char **argv, int i);

// The arguments as given: each option's value as its bytes, and whatever was
// wrong with them.
struct Arguments {
    QMap<QByteArray, QByteArray> values; // a switch has an empty value
    QStringList unknown;
    QStringList stray;
    QStringList window;
    QStringList repeated;
    QStringList noValue;
    QStringList unwantedValue;

    bool has(const char *name) const { return values.contains(name); }
    QByteArray value(const char *name) const { return values.value(name); }
    QString text(const char *name) const { return QString::fromUtf8(values.value(name)); }
};
Arguments parseArguments(int argc, char **argv);

// What is wrong with the arguments, a line for each kind of fault; empty when
// nothing is.
QString argumentFaults(const Arguments &arguments);

// quilmo --help.
QString helpText();

} // namespace quilmo
