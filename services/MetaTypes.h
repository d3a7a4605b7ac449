#pragma once

namespace VantorLib {

// Registers, once per process, the types that cross threads in queued
// signals and invocations under the names the string connections use:
// "VantorLib::TCData", "VantorLib::CPStateFlags", "VantorLib::TCEntryItem",
// and the listener's "VantorLib::SessionGuard*", "VantorLib::KV2Listener*"
// and "kelvo::uint64". Thread-safe.
void registerMetaTypes();

}  // namespace VantorLib
