#pragma once

#include <QString>

// Creates the activity-log schema `Redurero` and its table `logdata` when
// they are missing, on a connection of its own to the MySQL default port.
// Raises the data layer's exception on any failure.
// The main window indents the table statement's lines with tabs, the
// settings editor with blanks.
enum class LogTableIndent { Tabs, Blanks };

void CreateLogSchema(const QString& server, const QString& user, const QString& password,
                     LogTableIndent indent = LogTableIndent::Tabs);
