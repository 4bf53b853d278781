// SPDX-License-Identifier: GPL-3.0-or-later
#include "values/values.h"

namespace values {

const char* ErrorText(int error) {
  switch (error) {
    case 6: return "Overflow";
    case 7: return "Out of Memory";
    case 9: return "Subscript Out of Range";
    case 11: return "Division by Zero";
    case 13: return "Type Mismatch";
    case 14: return "Out of string space";
    case 24: return "Device Timeout";
    case 25: return "Device Fault";
    case 51: return "Internal Error";
    case 52: return "Bad File Name or Number";
    case 53: return "File Not found";
    case 54: return "Bad file mode";
    case 55: return "File Already Open";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 59: return "Bad Record Length";
    case 61: return "Disk Full";
    case 62: return "Input past end of file";
    case 63: return "Bad Record Number";
    case 64: return "Bad file name";
    case 67: return "Too many files";
    case 70: return "Permission Denied";
    case 71: return "Disk not ready";
    case 72: return "Disk Media Error";
    case 75: return "Path/File access error";
    default: return " ";
  }
}

}  // namespace values
