#pragma once
// A span of questions about items answered from one look at each. While a
// TLookScope is open on a thread, a folder may keep what it read about an item and
// answer every later question about that item within the scope from it: a sort then
// orders by one consistent view of its items and looks at each once, not once per
// comparison. A scope opened inside another joins it: the outermost one spans the
// questions. Outside any scope every question looks anew, so a change shows at once.

#include <memory>
#include <unordered_map>

namespace shellns {

class TLookScope {
public:
    TLookScope();
    ~TLookScope();
    TLookScope(const TLookScope &) = delete;
    TLookScope &operator=(const TLookScope &) = delete;

    // What `owner` (one type T for each) keeps in the scope open on this thread, made
    // empty on its first use there; nullptr when no scope is open. It goes when the
    // outermost scope closes.
    template<typename T>
    static T *Kept(const void *owner)
    {
        TLookScope *scope = Outermost();
        if (!scope)
            return nullptr;
        std::shared_ptr<void> &kept = scope->FKept[owner];
        if (!kept)
            kept = std::make_shared<T>();
        return static_cast<T *>(kept.get());
    }

private:
    static TLookScope *&Outermost();

    bool FJoined;  // opened inside another scope, which keeps everything
    std::unordered_map<const void *, std::shared_ptr<void>> FKept;
};

}  // namespace shellns
