#pragma once
// The platform's own component types, for templates.

namespace zb {

// Registers every platform component type with the template registry (idempotent).
void RegisterPlatformComponents();

}  // namespace zb
