#pragma once
// Symbols that cross the boundary between the host executable and the plug-in library
// (the exception type, the host API interfaces, the entry point) keep default visibility,
// so that the host can catch what the plug-in throws and both sides agree on type identity.
#define VELMORA_EXPORT __attribute__((visibility("default")))
