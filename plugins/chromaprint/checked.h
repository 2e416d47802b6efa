// Marks a result that reports an error, so dropping it is a compile-time warning. The plug-in
// builds from the SDK headers alone, as any plug-in author's does, so it has its own mark
// rather than the module's.
#pragma once

#define WOM_WUR [[nodiscard]]
