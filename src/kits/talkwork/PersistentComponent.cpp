// Persistent components' hooks and keys, and the pose text they share.
#include "kits/talkwork/PersistentComponent.h"

#include <charconv>
#include <cmath>

namespace gloam::talkwork {

void PersistentComponent::Visit(SettingsVisitor& v) {
    v("variableName", variableName,
      {"key of the record in the store; empty: made of the scene, the object's path and the "
       "record's kind"});
}

void PersistentComponent::Start() {
    // The scene's name is known once its load has finished, before its objects first start.
    key_ = variableName.empty()
               ? world().scenes().ActiveSceneName() + ":" + gameObject().Path() + ":" + RecordKind()
               : variableName;
    if (!hooks_.Attach(
            *this, [this](VariableStore& store) { Record(store); },
            [this](VariableStore& store) { Apply(store); }))
        TalkworkController::Require(*this); // names the missing controller
}

void PersistentComponent::OnDestroy() {
    hooks_.Detach();
}

void PersistentComponent::BadRecord(std::string_view expected, std::string_view text) const {
    LogWarning(std::string("Talkwork: ") + TypeName() + " on " + gameObject().Path() +
               ": the saved record '" + key_ + "' is not " + std::string(expected) + ": '" +
               std::string(text.substr(0, 80)) + "'; the object keeps its state");
}

std::string EncodePose(const Vec3& position, const Quat& rotation) {
    const float values[] = {position.x, position.y, position.z, rotation.w,
                            rotation.x, rotation.y, rotation.z};
    std::string text;
    for (float value : values) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        if (!text.empty()) text += ' ';
        text.append(buffer, result.ptr);
    }
    return text;
}

bool DecodePose(std::string_view text, Vec3& position, Quat& rotation) {
    float values[7];
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (float& value : values) {
        while (at < end && *at == ' ')
            ++at;
        const auto result = std::from_chars(at, end, value);
        if (result.ec != std::errc() || !std::isfinite(value)) return false;
        at = result.ptr;
    }
    if (at != end) return false;
    const Quat q(values[3], values[4], values[5], values[6]);
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length < 1e-6f) return false;
    position = Vec3(values[0], values[1], values[2]);
    // A record written by hand may be slightly off unit length; one read from a save is exact.
    rotation = std::abs(length - 1.0f) < 1e-6f ? q : q / length;
    return true;
}

} // namespace gloam::talkwork
