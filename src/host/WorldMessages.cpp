// Named messages: delivered to the components of an object that answer the operation, to its
// ancestors or to its subtree, traced and checked for a receiver.
#include "host/World.h"

#include <string>

namespace gloam {

static const char* TypeNameOf(const Value& v) {
    return ArgTypeName(v.Type());
}

int World::Deliver(GameObject& obj, MessageId id, const Value& arg) {
    if (obj.removed_ || !obj.activeInHierarchy_) return 0;
    int receivers = 0;
    for (size_t i = 0; i < obj.components_.size(); ++i) {
        Component* c = obj.components_[i].get();
        if (c->removed_) continue;
        const Op* op = c->Ops().Find(id);
        if (!op) continue;
        ++receivers;
        if (!arg.Fits(op->arg)) {
            log_.Error(std::string("Operation '") + op->name + "' of " + c->TypeName() + " on " +
                       obj.Path() + " takes " + ArgTypeName(op->arg) + ", not " + TypeNameOf(arg));
            continue;
        }
        try {
            // A step that already ended may carry what it threw; StartStep raises it.
            StartStep(*c, op->call(*c, arg));
        } catch (...) {
            Guard(c, op->name.c_str(), [] { throw; });
        }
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
    const MessageId id = InternMessage(name);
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
    const MessageId id = InternMessage(name);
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
