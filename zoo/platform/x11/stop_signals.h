// SIGINT and SIGTERM ask the bot to stop: the next pause returns at once.
#pragma once

namespace zoo {

void installStopSignals();
bool stopRequested();
// The signal that asked to stop, or 0.
int stopSignal();

}  // namespace zoo
