// Named messages: delivered to the components of an object that answer the operation, to its
// ancestors or to its subtree, traced and checked for a receiver.
#include "host/World.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <string>
#include <utility>

namespace gloam {

static const char* TypeNameOf(const Value& v) {
    return v.TypeName();
}

// Names are a few letters long: compared in place, without a library call.
static bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

MessageId World::MessageIdOf(std::string_view name) {
    // Names are mostly literals: the same text at the same address, looked up by address first
    // and confirmed by content (an address may be reused for another text).
    const auto key = reinterpret_cast<uintptr_t>(name.data());
    NameSlot& slot = nameCache_[(key ^ (key >> 7) ^ name.size()) % std::size(nameCache_)];
    if (slot.data == name.data() && SameText(slot.text, name)) return slot.id;
    slot.data = name.data();
    slot.text.assign(name);
    slot.id = InternMessage(name);
    return slot.id;
}

// One receiver's call: the argument checked against the operation, a returned step started.
void World::DeliverTo(Component& c, const Op& op, const Value& arg) {
    if (!arg.Fits(op.arg)) {
        log_.Error(std::string("Operation '") + op.name + "' of " + c.TypeName() + " on " +
                   c.owner_->Path() + " takes " + ArgTypeName(op.arg) + ", not " + TypeNameOf(arg));
        return;
    }
    try {
        Step step = op.call(c, arg);
        // A step that already ended may carry what it threw; StartStep raises it.
        if (!step.Empty()) StartStep(c, std::move(step));
    } catch (...) {
        Guard(&c, op.name.c_str(), [] { throw; });
    }
}

int World::Deliver(GameObject& obj, MessageId id, const Value& arg) {
    if (obj.removed_ || !obj.activeInHierarchy_) return 0;
    if (obj.receivers_[0].id != id) {
        if (obj.receivers_[1].id == id) {
            std::swap(obj.receivers_[0], obj.receivers_[1]);
        } else {
            // Which of the object's first 64 components answer, remembered for the next send.
            GameObject::Receivers found{id, 0, nullptr};
            for (size_t k = 0; k < obj.components_.size() && k < 64; ++k)
                if (const Op* op = obj.components_[k]->Ops().Find(id)) {
                    if (!found.mask) found.first = op;
                    found.mask |= uint64_t{1} << k;
                }
            obj.receivers_[1] = obj.receivers_[0];
            obj.receivers_[0] = found;
        }
    }
    const uint64_t mask = obj.receivers_[0].mask;
    const Op* first = obj.receivers_[0].first;
    // A receiver that adds or removes components of the object ends what the mask can tell:
    // from then on each remaining component is asked.
    const uint32_t version = obj.componentsVersion_;
    const size_t masked = std::min<size_t>(obj.components_.size(), 64);
    int receivers = 0;
    size_t i = 0;
    while (i < obj.components_.size()) {
        if (i < masked && obj.componentsVersion_ == version) {
            const uint64_t rest = i < 64 ? mask >> i : 0;
            if (rest == 0) {
                i = masked;
                continue;
            }
            i += static_cast<size_t>(std::countr_zero(rest));
        }
        // The mask's first receiver's operation is known; any other is looked up.
        const bool known = i < masked && obj.componentsVersion_ == version;
        const Op* cached = known ? std::exchange(first, nullptr) : nullptr;
        Component* c = obj.components_[i++].get();
        if (c->removed_) continue;
        const Op* op = cached ? cached : c->Ops().Find(id);
        if (!op) continue;
        ++receivers;
        DeliverTo(*c, *op, arg);
    }
    return receivers;
}

void World::TraceMessage(std::string_view name, GameObject& obj, const Value& arg, int receivers) {
    trace_.Emit("message", {{"name", name},
                            {"obj", obj.Path()},
                            {"arg", ValueToTrace(arg)},
                            {"receivers", receivers}});
}

int World::Send(GameObject& target, std::string_view name, const Value& arg, bool requireReceiver) {
    const MessageId id = MessageIdOf(name);
    Ref<GameObject> ref(&target); // a receiver may remove the target
    const int n = Deliver(target, id, arg);
    GameObject* still = ref.Get();
    if (trace_.On() && still) TraceMessage(name, *still, arg, n);
    if (n == 0 && requireReceiver)
        log_.Error(std::string("Message '") + std::string(name) + "' sent to " +
                   (still ? still->Path() : std::string("a removed object")) + " has no receiver");
    return n;
}

// Delivers to each object in turn; the list is taken first, since a receiver may reparent
// or remove objects.
int World::DeliverEach(const std::vector<Ref<GameObject>>& objects, GameObject& origin,
                       std::string_view name, const Value& arg, bool requireReceiver,
                       const char* how) {
    const MessageId id = MessageIdOf(name);
    const std::string path = origin.Path();
    int total = 0;
    for (auto& r : objects) {
        GameObject* o = r.Get();
        if (!o) continue;
        const int n = Deliver(*o, id, arg);
        if (trace_.On() && (n > 0 || r == objects.front())) TraceMessage(name, *o, arg, n);
        total += n;
    }
    if (total == 0 && requireReceiver)
        log_.Error(std::string("Message '") + std::string(name) + "' " + how + " " + path +
                   " has no receiver");
    return total;
}

int World::SendUpwards(GameObject& target, std::string_view name, const Value& arg,
                       bool requireReceiver) {
    std::vector<Ref<GameObject>> chain;
    for (Transform* t = &target.transform(); t; t = t->parent())
        chain.emplace_back(&t->gameObject());
    return DeliverEach(chain, target, name, arg, requireReceiver, "sent upwards from");
}

int World::Broadcast(GameObject& target, std::string_view name, const Value& arg,
                     bool requireReceiver) {
    std::vector<Ref<GameObject>> all;
    std::vector<GameObject*> stack{&target};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        all.emplace_back(o);
        for (auto it = o->transform_.children_.rbegin(); it != o->transform_.children_.rend(); ++it)
            stack.push_back(&(*it)->gameObject());
    }
    return DeliverEach(all, target, name, arg, requireReceiver, "broadcast from");
}

int World::Call(GameObject& target, std::string_view op, const Value& arg) {
    return Send(target, op, arg, true);
}

} // namespace gloam
