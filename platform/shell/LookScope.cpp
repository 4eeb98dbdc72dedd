#include "LookScope.h"

namespace shellns {

TLookScope::TLookScope() : FOuter(Innermost())
{
    Innermost() = this;
}

TLookScope::~TLookScope()
{
    Innermost() = FOuter;
}

TLookScope *&TLookScope::Innermost()
{
    thread_local TLookScope *innermost = nullptr;
    return innermost;
}

}  // namespace shellns
