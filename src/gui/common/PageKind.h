#pragma once

// The kinds of page the main window docks as tabs; the numbers are the
// pages' own tags. A page asks for another page by its kind.
enum class PageKind {
    AddProject = 0,
    GetCode = 1,
    ProjectList = 2,
    Settings = 3,
    Recharge = 4,
    SmsRecords = 5,
    UserManagement = 6,
    Integrations = 8,
    MoneyRecords = 9,
    Statistics = 10,
};
