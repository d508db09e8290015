#pragma once

// The address of the online documentation, before every documentation link
// path that the editor shows ("/scripting/scripting-api/..."). One constant
// for the whole project.
//
// Threads: a constant, any thread.

namespace vantor
{

inline constexpr const char* documentationSiteAddress = "https://docs.velmora.com";

} // namespace vantor
