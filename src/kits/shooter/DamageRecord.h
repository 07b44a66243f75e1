// The damage message's record form: an amount with where it came from and its type, in the
// kit's numbering. The bare form is a number; handlers answer both.
#pragma once

#include "host/Value.h"

namespace gloam {

enum class DamageType : int {
    Unspecified = 0,
    KillZone = 1,
    Fall = 2,
    Impact = 3,
    Bullet = 4,
    Explosion = 5
};

class DamageRecord : public MessageRecord {
public:
    float amount = 0;
    Ref<Transform> source;
    Ref<Transform> initialSource;
    DamageType type = DamageType::Unspecified;

    const char* KindName() const override { return "a damage record"; }
    float AsNumber() const override { return amount; }
    // {"amount", "source", "initialSource", "type"}: the sources as paths, the type as its
    // number.
    TraceValue ToTrace() const override;
};

} // namespace gloam
