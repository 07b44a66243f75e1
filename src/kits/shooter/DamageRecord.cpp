/*
 * Turns a damage record into a trace value, writing each source as its object's path, or as an
 * empty value when its reference gives null.
 */
#include "kits/shooter/DamageRecord.h"

#include "host/Object.h"
#include "host/Trace.h"

namespace gloam {

TraceValue DamageRecord::ToTrace() const {
    Transform* s = source.Get();
    Transform* i = initialSource.Get();
    return TraceValue::Record(
        {{"amount", amount},
         {"source", s ? TraceValue(s->gameObject().Path()) : TraceValue()},
         {"initialSource", i ? TraceValue(i->gameObject().Path()) : TraceValue()},
         {"type", static_cast<int>(type)}});
}

} // namespace gloam
