// The spot-check table of spo2.db. SpO2 creates it when it stores its first reading and the
// chart viewer creates it when it finds it missing; both run this one text.
#pragma once

// The separator run between the columns is eleven tabs and two blanks. SQLite keeps the
// creation text in the schema, so whichever program made the table, the file reads the same.
#define SPO2_INFO_SEPARATOR "\t\t\t\t\t\t\t\t\t\t\t  "
inline constexpr char kSpo2InfoCreateSql[] = "Create TABLE Spo2Info(" SPO2_INFO_SEPARATOR
                                             "id integer PRIMARY KEY autoincrement default 0 " SPO2_INFO_SEPARATOR
                                             ",patientId int" SPO2_INFO_SEPARATOR
                                             ",date TEXT" SPO2_INFO_SEPARATOR
                                             ",spo2 int" SPO2_INFO_SEPARATOR
                                             ",pulse int" SPO2_INFO_SEPARATOR
                                             ",reserverd text(50) )";
#undef SPO2_INFO_SEPARATOR
