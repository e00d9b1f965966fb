// The calling thread's COM apartment, entered on first need.
//
// A connection thread serves one request, and most requests never reach COM; entering an apartment costs about as
// much under Wine as the rest of a small request. Code that calls COM on a thread it does not own (shell
// operations, automation objects) therefore enters the apartment through COM_EnsureThreadApartment, and the owner
// of the thread's life (the connection handler) leaves it with COM_LeaveThreadApartment before the thread ends.
#pragma once

// True when the thread can call COM: it is in a single-threaded apartment (entered now or before, by this module
// or by its owner) or already in the multithreaded one.
bool COM_EnsureThreadApartment();
// Leaves the apartment that COM_EnsureThreadApartment entered on this thread; nothing when it entered none.
void COM_LeaveThreadApartment();
