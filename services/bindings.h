#pragma once

namespace services {

// Registers every binding with the SOAP runtime. Called by the module's load routine; each
// binding registers once per process, so later calls change nothing.
void registerBindings();

} // namespace services
