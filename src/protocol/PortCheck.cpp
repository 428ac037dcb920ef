/*
 * Turns SerialPort's open check into the four states the user sees, and sorts the system's ports
 * by them.
 */
#include "protocol/PortCheck.h"

#include "protocol/PortTable.h"
#include "protocol/SerialPort.h"

namespace kvtt {

PortState checkPort(int comNumber)
{
    using Problem = SerialPort::OpenProblem;
    // A port held by another handle, by another process's lock, or by a lock file that cannot be
    // read counts as Busy; a failed line setting or a stop counts as Absent.
    switch (SerialPort::check(comNumber)) {
    case Problem::None: return PortState::Available;
    case Problem::NoPermission: return PortState::NoPermission;
    case Problem::InUse:
    case Problem::LockedByProcess:
    case Problem::LockFileUnreadable: return PortState::Busy;
    case Problem::NoDevice:
    case Problem::NotASerialLine:
    case Problem::LineSettings:
    case Problem::Stopped: break;
    }
    return PortState::Absent; // nothing there, or nothing that is a serial line
}

PortSurvey surveyPorts()
{
    PortSurvey survey;
    // Each list keeps the order PortTable gives; Absent ports go in no list.
    for (const int k : PortTable::systemPorts()) {
        switch (checkPort(k)) {
        case PortState::Available: survey.available.push_back(k); break;
        case PortState::NoPermission: survey.noPermission.push_back(k); break;
        case PortState::Busy: survey.busy.push_back(k); break;
        case PortState::Absent: break;
        }
    }
    return survey;
}

} // namespace kvtt
