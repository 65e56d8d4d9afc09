/*
 * Handles --autostart, or else moves the process into its working folder. A value returned from
 * prepare_user_setup() ends the program, 0 included, so an empty optional is the one result that
 * lets start-up go on. The switch is looked at first, and a run that only changes the shortcut
 * never creates the folder.
 */
#include "app/user_setup.h"

#include <iostream>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace {

// The Startup folder of the user's Start menu: whatever it holds starts at login.
QString startup_shortcut()
{
    const QString programs = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // The shortcut is named after the executable, so programs with different file names keep
    // separate entries. Only the last suffix goes: "a.b.exe" gives "a.b".
    const QString edition = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return programs + "/Startup/" + edition + ".lnk";
}

int autostart(const QString& choice)
{
    const QString shortcut = startup_shortcut();
    // Removal serves both choices: for "on" the old shortcut must go first, because QFile::link
    // does not overwrite an existing file.
    QFile::remove(shortcut);
    if (choice == "off") {
        std::cout << "No longer starts at login: " << qPrintable(QDir::toNativeSeparators(shortcut))
                  << " removed" << std::endl;
        return 0;
    }
    QDir().mkpath(QFileInfo(shortcut).path());
    if (!QFile::link(QCoreApplication::applicationFilePath(), shortcut)) {
        std::cerr << "Cannot write " << qPrintable(QDir::toNativeSeparators(shortcut)) << std::endl;
        return 1;
    }
    std::cout << "Starts at login: " << qPrintable(QDir::toNativeSeparators(shortcut)) << std::endl;
    return 0;
}

// The pictures are copied only when missing: a user may have replaced them.
bool enter_working_folder()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Kelvaro";
    if (!QDir().mkpath(folder)) {
        std::cerr << "Kelvaro: cannot create " << qPrintable(QDir::toNativeSeparators(folder)) << std::endl;
        return false;
    }
    const QString shipped = QCoreApplication::applicationDirPath();
    for (const QString picture : {"Logo1.ico", "fullF1.jpg"}) {
        if (!QFileInfo::exists(folder + "/" + picture)) {
            // A picture that cannot be copied does not stop start-up; only the folder itself is
            // required.
            QFile::copy(shipped + "/" + picture, folder + "/" + picture);
        }
    }
    std::cout << "Kelvaro working folder: " << qPrintable(QDir::toNativeSeparators(folder)) << std::endl;
    // Relative paths resolve here from now on, so a failed change of folder ends the program with
    // status 1.
    return QDir::setCurrent(folder);
}

}  // namespace

std::optional<int> prepare_user_setup()
{
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1 && arguments[1] == "--autostart") {
        if (arguments.size() != 3 || (arguments[2] != "on" && arguments[2] != "off")) {
            std::cerr << "usage: " << qPrintable(QFileInfo(arguments[0]).fileName())
                      << " --autostart on|off" << std::endl;
            return 2;
        }
        return autostart(arguments[2]);
    }
    if (!enter_working_folder()) {
        return 1;
    }
    return std::nullopt;
}
