#pragma once

// A device in flight holds up to this many connections: status and restore read four things
// at once.
constexpr int connectionsPerDevice = 4;

// Raises the soft limit on open files to the hard one. Returns the limit now in force, or -1
// when it cannot be read.
long raiseOpenFileLimit();
// The soft limit in force, or -1 when it cannot be read or there is none.
long openFileLimit();

// How many of wanted devices can be handled at once under that limit, leaving room for
// everything else the program opens (standard streams, the event loop, backup and audio files,
// encoders' pipes); at least one. A limit of -1 bounds nothing.
int jobsWithinOpenFiles(int wanted, long openFileLimit);
