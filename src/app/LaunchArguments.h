#pragma once

#include "app/LaunchRequest.h"

#include <QStringList>

#include <optional>

// The command line. "--help" and "--version" are answered before anything starts, so they need
// no display: launchInformation gives the text to print, empty for any other command line. The
// rest is read once the application object has taken Qt's own options (-platform, -style,
// -display...): files to open (made absolute from the current folder) and "--search TEXT".
QString launchInformation(const QStringList &arguments);
// Nullopt, with a message in error, when the line cannot be understood.
std::optional<LaunchRequest> parseLaunchArguments(const QStringList &arguments,
                                                  QString *error = nullptr);
