/*
 * Keeps a per-thread pointer to the open scope, set and cleared only by the first one opened.
 */
#include "LookScope.h"

namespace shellns {

TLookScope::TLookScope() : FJoined(Outermost() != nullptr)
{
    if (!FJoined)
        Outermost() = this;
}

TLookScope::~TLookScope()
{
    if (!FJoined)
        Outermost() = nullptr;
}

TLookScope *&TLookScope::Outermost()
{
    thread_local TLookScope *outermost = nullptr;
    return outermost;
}

}  // namespace shellns
