// The base of the kit's persistent components: each keeps one record in the store's
// Persistent table, written when a save text is collected and read back after one is applied.
#pragma once

#include "kits/talkwork/TalkworkController.h"

#include <optional>
#include <string>
#include <string_view>

namespace gloam::talkwork {

class PersistentComponent : public Behaviour {
public:
    // The record's key; empty: the scene's name, the object's path and the kind of record
    // ("Level1:/Crate:position"), so that several persistent components share an object.
    std::string variableName;

    void Visit(SettingsVisitor& v) override;

    // A component records from its first start until it is removed, also while its object is
    // inactive (so that an active-state record can cover its own object).
    void Start() override;
    void OnDestroy() override;

    // Empty until the component has started.
    const std::string& key() const { return key_; }

protected:
    // The last part of the default key.
    virtual const char* RecordKind() const = 0;
    virtual void Record(VariableStore& store) = 0;
    virtual void Apply(VariableStore& store) = 0;
    // Logs a warning about a record that cannot be read back.
    void BadRecord(std::string_view expected, std::string_view text) const;

private:
    KitHooks hooks_;
    std::string key_;
};

// A world pose as text, "x y z qw qx qy qz", with every float written so that it reads back
// exactly.
std::string EncodePose(const Vec3& position, const Quat& rotation);
bool DecodePose(std::string_view text, Vec3& position, Quat& rotation);

} // namespace gloam::talkwork
