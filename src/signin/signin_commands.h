// The page commands of the shared sign-in. Each hands its credential, lock and network work to the
// blocking pool and answers from there, so neither the thread that delivers page calls nor a
// runtime worker waits for the credential store (a hung one fails within its time limit).
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "framework/json.h"
#include "framework/window.h"

namespace shell {

using SigninAnswer = std::function<void(std::expected<framework::Json, std::string>)>;

// {"signed_in": bool}, or "no" when window is not the own page. The record is read on the
// blocking pool; a failed read (also one that ran out of time) answers false.
void orvik_signin_state(const framework::Window& window, SigninAnswer answer);

// true, false (shared sign-in off) or a code.
void orvik_signin_mint(const framework::Window& window, std::string access, SigninAnswer answer);
void orvik_signin_share(const framework::Window& window, std::string ticket, SigninAnswer answer);

// The forget task on the blocking pool: whether a record existed, false at once when shared
// sign-in is off, or a code ("worker" when the task could not run).
void forget_async(std::function<void(std::expected<bool, std::string>)> done);

// forget_async for any admitted caller; this process's watcher then reacts to the new stamp.
void orvik_signin_forget(SigninAnswer answer);

// forget_async for the own page, then, on success: the watcher's baseline moved to the new
// stamp, the window's browsing data cleared and, once that is done, the panel address loaded.
void orvik_signin_forget_here(const framework::Window& window, SigninAnswer answer);

}  // namespace shell
