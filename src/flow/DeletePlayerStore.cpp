// The wipe of every preference.
#include "flow/DeletePlayerStore.h"

namespace gloam {

void DeletePlayerStore::Start() {
    world().prefs().DeleteAll();
}

} // namespace gloam
