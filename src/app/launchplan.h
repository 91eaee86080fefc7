#pragma once

#include <QString>

// Which role the executable plays, decided once from its raw command line.
enum class Role
{
    Normal,           // launcher, then the main window
    UpdateFinish,     // head "-d": copy this executable over the path that follows
    UninstallRequest, // tail "-u": confirm, then relaunch a temporary copy to uninstall
    UninstallRun,     // head "-u": remove the installation whose executable is the path
    GameWindow,       // "-frameWnd=<n> ... -gameurl=<address>" with n != 0
};

struct LaunchPlan
{
    Role role = Role::Normal;
    QString path; // UpdateFinish and UninstallRun: everything from the fourth character on
    qint32 frameWnd = 0;
    QString gameUrl;

    // What runs when update finishing fails and start-up goes on as if "-d" were absent.
    Role fallbackRole() const { return frameWnd != 0 ? Role::GameWindow : Role::Normal; }
};

// Decides the role from the raw command line. The tests are exact, case-sensitive, and made in
// this order: head "-d" (unless the line is exactly "-d"), tail "-u", head "-u", then the
// game-window form, else a normal start.
LaunchPlan decideLaunchPlan(const QString& commandLine);
