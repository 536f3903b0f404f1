// Deployment values: the maker's host names, the content-network markers and the statistics
// codec alphabet of this build.
//
// The values come from the settings file embedded at build time (resources/INI/1-deployment.ini,
// section [deployment]); QUILLAR_DEPLOYMENT_FILE may name another file whose keys replace the
// embedded ones (staging, tests, the demo). Loaded once, on first use, thread-safe afterwards.
// Problems (an unreadable or malformed override) are written to the install log and the
// embedded values stay in force.
#pragma once

#include <string>
#include <string_view>

namespace core {

// The value of one key of the [deployment] section; empty for a key the embedded file does not
// define (which is logged: it is a mistake of the caller).
std::string DeploymentValue(std::string_view key);

}  // namespace core
