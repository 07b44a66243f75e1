// Clip states, cross-fades, sampling and animation events.
#include "host/Animation.h"

#include "host/Requirements.h"
#include "host/Suggest.h"
#include "host/World.h"

#include <algorithm>
#include <cmath>

namespace gloam {

// Plays keyframed clips on an object and its children by blending weighted states. Play and
// CrossFade set a state's time, weight and target; Update then passes the frame's time to Advance,
// which moves clocks and weights, has Sample write the blended pose, and sends the events last. A
// state is made the first time its clip is asked for and is kept, so a finished clip holds its
// weight and can still be faded out. Weight decides what is drawn, while the playing flag decides
// whose clock runs.
void Animation::Visit(SettingsVisitor& v) {
    v("clip", clip, {"default clip, played on awake when playAutomatically"});
    v("clips", clips, {"clips this component can play, by name"});
    v("playAutomatically", playAutomatically, {"plays the default clip when the object wakes"});
}

void Animation::Require(Requirements& r) const {
    r.Reported("every clip's event operations answered by a component of its object", [&] {
        std::vector<std::string> out;
        std::vector<const AnimationClip*> all(clips.begin(), clips.end());
        all.push_back(clip);
        const std::vector<std::string> names = OperationNames(gameObject());
        for (size_t i = 0; i < all.size(); ++i) {
            const AnimationClip* c = all[i];
            // The default clip may also stand in the list, so a pointer met earlier is skipped and
            // its events are reported once.
            if (!c || std::find(all.begin(), all.begin() + i, c) != all.begin() + i) continue;
            for (const AnimationClip::Event& e : c->events)
                if (std::find(names.begin(), names.end(), e.op) == names.end())
                    out.push_back("Message '" + e.op + "' sent to " + gameObject().Path() +
                                  " has no receiver (Animation on " + gameObject().Path() +
                                  ", an event of clip '" + c->name + "' at " +
                                  Requirements::Shown(e.time) + " s)" + DidYouMean(e.op, names));
        }
        return out;
    });
}

// The list is searched before the default clip, which therefore plays even when it is not listed.
// Null entries are passed over.
const AnimationClip* Animation::GetClip(std::string_view name) const {
    for (const AnimationClip* c : clips)
        if (c && c->name == name) return c;
    if (clip && clip->name == name) return clip;
    return nullptr;
}

Animation::State* Animation::StateOf(std::string_view name) {
    const AnimationClip* c = GetClip(name);
    if (!c) return nullptr;
    for (State& s : states_)
        if (s.clip == c) return &s;
    // Growing the vector can move the states, so a State pointer from an earlier call must not be
    // used after this one.
    states_.push_back({c});
    return &states_.back();
}

void Animation::Start() {
    if (playAutomatically && clip) Play(clip->name);
}

bool Animation::Play() {
    // Goes by name, so a listed clip with the same name as the default one is taken first.
    return clip ? Play(clip->name) : false;
}

bool Animation::Play(std::string_view name) {
    State* s = StateOf(name);
    if (world().trace().On())
        world().trace().Emit(
            "anim.play",
            {{"obj", gameObject().Path()}, {"clip", name}, {"fade", 0}, {"found", s != nullptr}});
    if (!s) return false;
    // The other states drop to zero at once, without a fade; the wanted state is among them and is
    // set up again below.
    for (State& o : states_) {
        o.playing = false;
        o.weight = o.target = 0;
    }
    s->playing = true;
    s->time = 0;
    s->weight = s->target = 1;
    s->fadeRate = 0;
    // Shows the clip's first pose now instead of at the next Update. Events wait for Advance.
    Sample();
    return true;
}

void Animation::CrossFade(std::string_view name, float fadeLength) {
    State* s = StateOf(name);
    if (world().trace().On())
        world().trace().Emit("anim.crossfade", {{"obj", gameObject().Path()},
                                                {"clip", name},
                                                {"fade", fadeLength},
                                                {"found", s != nullptr}});
    if (!s) {
        LogWarning("Animation on " + gameObject().Path() + " has no clip '" + std::string(name) +
                   "': add it to the component's clips");
        return;
    }
    // A fade of 0.3 s gives about 3.33 per second, so a frame of 0.1 s moves a weight by a third.
    // Without a fade length the rate is the mark that Advance reads as a full step.
    const float rate = fadeLength > 0 ? 1.0f / fadeLength : 1e9f;
    if (!s->playing) {
        s->time = 0;
        s->weight = std::max(s->weight, 0.0f);
    } else {
        s->time = 0; // a finished or playing clip starts over, as the legacy component does
    }
    s->playing = true;
    s->target = 1;
    s->fadeRate = rate;
    // The other clips keep playing while they fade, and Advance stops them when their weight
    // reaches 0. They share the rate, so a clip going from 1 to 0 ends together with one coming
    // from 0 to 1.
    for (State& o : states_) {
        if (&o == s) continue;
        o.target = 0;
        o.fadeRate = rate;
    }
    if (fadeLength <= 0) Advance(0);
}

// The pose is not sampled again, so the object stays as it was last drawn.
void Animation::Stop() {
    for (State& s : states_) {
        s.playing = false;
        s.weight = s.target = 0;
    }
}

bool Animation::IsPlaying(std::string_view name) const {
    // States exist only for clips that were asked for, so a clip not yet played gives false.
    for (const State& s : states_)
        if (s.clip->name == name) return s.playing;
    return false;
}

bool Animation::isPlaying() const {
    return std::any_of(states_.begin(), states_.end(), [](const State& s) { return s.playing; });
}

void Animation::Update() {
    Advance(world().time().deltaTime);
}

void Animation::Advance(double dt) {
    // Playing clips move on; every weight moves toward its target, so a clip that finished
    // (and holds its last pose) still fades out under a cross-fade. The pose is only written
    // while something moves, so a door at rest is left where it is.
    std::vector<std::string> fired;
    bool moving = false;
    for (State& s : states_) {
        if (s.playing) {
            const double before = s.time;
            s.time += dt;
            // A looping clip meets each event once per pass, and a frame fires at most one
            // pass: a frame longer than the clip fires every event once.
            const double len = s.clip->length;
            const bool loops = s.clip->loop && len > 0;
            // A clip that is fading out has target 0 and sends no events, though its clock still
            // runs.
            if (s.target > 0 && loops && !(s.time - before < len)) {
                for (const auto& e : s.clip->events)
                    fired.push_back(e.op);
            } else if (s.target > 0) {
                // With length 2, a step from 1.9 to 2.6 covers passes 0 and 1. An event at 0.5 is
                // tried at 0.5, which is already past, and at 2.5, which fires.
                const double firstPass = loops ? std::floor(before / len) : 0;
                const double lastPass = loops ? std::floor(s.time / len) : 0;
                for (const auto& e : s.clip->events)
                    for (double pass = firstPass; pass <= lastPass; ++pass) {
                        const double at = e.time + pass * len;
                        // The lower end is open, so an event exactly on a frame boundary is not
                        // met again by the next frame. An event at 0 could not pass that test,
                        // hence the exception for a step that begins at 0.
                        if ((at > before || (before == 0 && at == 0)) && at <= s.time)
                            fired.push_back(e.op);
                    }
            }
            if (!s.clip->loop && s.time >= s.clip->length) s.time = s.clip->length;
            moving = true;
        }
        if (s.weight != s.target) {
            // The instant rate must not be multiplied by dt, because CrossFade calls with a dt of
            // 0 and the step would come out as 0.
            const float step = s.fadeRate >= 1e9f ? 1.0f : static_cast<float>(s.fadeRate * dt);
            s.weight = s.weight < s.target ? std::min(s.target, s.weight + step)
                                           : std::max(s.target, s.weight - step);
            moving = true;
        }
        if (s.target == 0 && s.weight <= 0) s.playing = false; // faded out: stopped
    }
    if (moving) Sample();
    // The weight stays, so the last pose still takes part in a later blend.
    for (State& s : states_)
        if (s.playing && !s.clip->loop && s.time >= s.clip->length) s.playing = false;
    // Operations run after the loops over the states, since one of them may call Play or CrossFade
    // and make the vector grow.
    for (auto& op : fired)
        world().Call(gameObject(), op);
}

// Linear between keys, held before the first and after the last (and at the first for a time
// that is not a number).
template <class K, class Mix>
static auto SampleKeys(const std::vector<K>& k, double time, Mix mix) {
    if (k.size() == 1 || !(time > k.front().time)) return k.front().value;
    if (time >= k.back().time) return k.back().value;
    // The returns above leave a time strictly after the first key and before the last, so both
    // neighbours exist. Keys at 1 and 3 with time 1.5 give a factor of 0.25. The list must not be
    // empty.
    auto it = std::lower_bound(k.begin(), k.end(), time,
                               [](const K& key, double t) { return key.time < t; });
    const K& b = *it;
    const K& a = *(it - 1);
    const float u = static_cast<float>((time - a.time) / std::max(1e-6f, b.time - a.time));
    return mix(a.value, b.value, u);
}

void Animation::Sample() {
    // Blend every weighted state per track; weights are normalised over the states that
    // animate a track, so a cross-fade passes smoothly from one pose to the other.
    struct Acc {
        Transform* target = nullptr;
        Vec3 pos{0};
        float posW = 0;
        // A sum starts from all zeros; the identity rotation would add a share of its own.
        Quat rot = Quat(0, 0, 0, 0);
        float rotW = 0;
    };
    std::vector<std::pair<std::string, Acc>> acc;
    for (State& s : states_) {
        if (s.weight <= 0) continue;
        // A looping state's time keeps growing: 5.5 in a clip of length 2 is sampled at 1.5.
        const double t =
            s.clip->loop && s.clip->length > 0 ? std::fmod(s.time, s.clip->length) : s.time;
        for (const auto& track : s.clip->tracks) {
            if (track.positions.empty() && track.rotations.empty()) continue;
            auto it = std::find_if(acc.begin(), acc.end(),
                                   [&](auto& p) { return p.first == track.path; });
            if (it == acc.end()) {
                Transform* target =
                    track.path.empty() ? &transform() : transform().Find(track.path);
                // A track whose child is not found is left out, and the other tracks still play.
                if (!target) continue;
                acc.push_back({track.path, Acc{target}});
                it = acc.end() - 1;
            }
            Acc& a = it->second;
            if (!track.positions.empty()) {
                a.pos += SampleKeys(track.positions, t,
                                    [](Vec3 x, Vec3 y, float u) { return glm::mix(x, y, u); }) *
                         s.weight;
                a.posW += s.weight;
            }
            if (!track.rotations.empty()) {
                Quat q = SampleKeys(track.rotations, t,
                                    [](Quat x, Quat y, float u) { return glm::slerp(x, y, u); });
                // q and -q are the same rotation, but opposite signs would cancel in the sum, so q
                // is turned to the side of what is already there.
                if (a.rotW > 0 && glm::dot(a.rot, q) < 0) q = -q;
                a.rot = Quat(a.rot.w + q.w * s.weight, a.rot.x + q.x * s.weight,
                             a.rot.y + q.y * s.weight, a.rot.z + q.z * s.weight);
                a.rotW += s.weight;
            }
        }
    }
    for (auto& [path, a] : acc) {
        // Dividing by the weight sum makes partial weights whole: x = 0 at weight 0.25 and x = 4
        // at 0.75 give 3, and a lone clip at weight 0.1 shows in full. Rotations get the same
        // effect from normalising.
        if (a.posW > 0) a.target->SetLocalPosition(a.pos / a.posW);
        if (a.rotW > 0) a.target->SetLocalRotation(glm::normalize(a.rot));
    }
}

} // namespace gloam
