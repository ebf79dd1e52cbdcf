// The sign-in at start: a stored shared record is renewed and traded for a one-time ticket, and
// the main window first loads the hand-off address that signs the panel in.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The outcomes that give no hand-off address.
enum class HandoffOutcome { NoRecord, Refused, Offline, Busy, NoVault };

// "no-record", "refused", "offline", "busy", "no-vault".
std::string_view handoff_outcome_code(HandoffOutcome outcome);

// Sets the watcher's baseline to the current sign-out stamp, then, under the device lock,
// renews the record, stores the renewed one and asks for a ticket. Returns the hand-off address,
// or a copy of start_address for every outcome; logs exactly one line. Never fails.
std::string start_handoff(std::string_view start_address);

}  // namespace shell
