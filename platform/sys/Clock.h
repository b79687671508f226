#pragma once
// The clock and the random source of the program; tests freeze both.

#include "platform/sys/DateTime.h"

#include <optional>

TDateTime Now();
// The wall clock here at an instant (milliseconds since 1970-01-01 UTC), as Now() reads it.
TDateTime LocalTimeOf(qint64 msecsSinceEpoch);
TDateTime Date();
TDateTime Time();

// Tests: a frozen moment replaces the machine's clock until unfrozen.
void FreezeClock(TDateTime moment);
void UnfreezeClock();
// Tests and benchmarks: the fixed pauses of Sleep last factor times their length (1 restores
// them); time-outs measured on the clock are not affected.
void ScaleSleeps(double factor);

// 0 <= Random(range) < range; range <= 0 gives 0.
int Random(int range);
double RandomFloat(); // [0, 1)
void Randomize();
// Tests: a fixed seed makes the sequence repeatable.
void SetRandomSeed(quint32 seed);

// Plain pause of the calling thread.
void Sleep(int ms);
// A pause that keeps the windows painted and responsive.
void SleepProcessingEvents(int ms);
// A pause that keeps the windows painted while the operator's input waits (a step that must not
// be entered again meanwhile); scaled as Sleep.
void SleepPainting(int ms);
// One pass of pending window events.
void ProcessMessages();
