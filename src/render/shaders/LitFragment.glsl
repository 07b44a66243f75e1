// Per-pixel Blinn-Phong over the lights that reach the instance, faint hemisphere ambient and
// distance fog. The renderer builds one program per arrangement of lights: LIGHTS, defined
// before this source, adds each light by the function for its kind and shadow (a software
// renderer runs both sides of every branch, so no light's kind is tested here), and each
// shadowed light's map is named by a constant (samplers in arrays take constant indices only).
// TAPS is the shadow filter's number of taps.
in vec3 vWorld;
in vec3 vNormal;
in vec4 vBase;
in vec2 vMaterial;
out vec4 fragColor;
uniform vec3 uCamPos;
uniform vec3 uAmbient;
uniform vec4 uLightPos[8];   // xyz, range
uniform vec4 uLightColor[8]; // linear rgb * intensity
uniform vec4 uLightDir[8];   // xyz (normalised), cosine of the half cone
uniform float uFog;
// Shadows, per light: a texel's width in metres one metre from the light and in map
// coordinates; the map's near and far planes; for a spot, world to map coordinates.
uniform vec2 uShadowTexel[8];
uniform vec2 uShadowClip[8];
uniform mat4 uShadowMatrix[8];
uniform sampler2DShadow uSpotShadow[4];
uniform samplerCubeShadow uPointShadow[4];

struct Reach {
    vec3 L;     // towards the light
    float att;  // distance and cone falloff
    float dist;
    float diff; // the surface's facing
};

Reach Towards(int i, vec3 n) {
    Reach r;
    vec3 d = uLightPos[i].xyz - vWorld;
    r.dist = length(d);
    r.L = d / max(r.dist, 1e-4);
    float q = r.dist / max(uLightPos[i].w, 1e-3);
    float window = clamp(1.0 - q * q * q * q, 0.0, 1.0);
    r.att = window * window / (1.0 + 25.0 * q * q) * 2.0;
    r.diff = max(dot(n, r.L), 0.0);
    return r;
}

Reach PointReach(int i, vec3 n) {
    return Towards(i, n);
}

Reach SpotReach(int i, vec3 n) {
    Reach r = Towards(i, n);
    float outer = uLightDir[i].w;
    r.att *= smoothstep(outer, mix(outer, 1.0, 0.25), dot(-r.L, uLightDir[i].xyz));
    return r;
}

Reach DirectionalReach(int i, vec3 n) {
    Reach r;
    r.L = -uLightDir[i].xyz;
    r.att = 1.0;
    r.dist = 0.0;
    r.diff = max(dot(n, r.L), 0.0);
    return r;
}

vec3 Shade(int i, Reach r, float lit, vec3 n, vec3 v, vec3 base) {
    vec3 h = normalize(r.L + v);
    float highlight = pow(max(dot(n, h), 0.0), vMaterial.y) * vMaterial.x;
    return (base * r.diff + vec3(highlight)) * uLightColor[i].rgb * (r.att * lit * step(1e-6, r.diff));
}

// Looked up a little off the surface, more where the light grazes it, so that a lit face
// does not shadow itself (acne).
vec3 Lifted(int i, Reach r, vec3 n) {
    float grazing = 1.0 - clamp(dot(n, r.L), 0.0, 1.0);
    return vWorld + n * uShadowTexel[i].x * r.dist * (0.8 + 2.0 * grazing);
}

// The filter's taps in texels: four on a rotated grid, or two across it (each tap itself
// blends the four nearest texels' comparisons).
#if TAPS == 2
const vec2 kTaps[2] = vec2[2](vec2(-1.0, -0.5), vec2(1.0, 0.5));
#else
const vec2 kTaps[4] = vec2[4](vec2(-1.5, -0.5), vec2(0.5, -1.5), vec2(1.5, 0.5), vec2(-0.5, 1.5));
#endif

// How much of light i a spot map lets through: 1 lit, 0 in shadow.
float SpotShadow(sampler2DShadow map, int i, Reach r, vec3 n) {
    vec4 s = uShadowMatrix[i] * vec4(Lifted(i, r, n), 1.0);
    vec3 c = s.xyz / s.w;
#if TAPS > 1
    float lit = 0.0;
    for (int t = 0; t < TAPS; ++t)
        lit += texture(map, vec3(c.xy + kTaps[t] * uShadowTexel[i].y, c.z));
    return lit / float(TAPS);
#else
    return texture(map, c);
#endif
}

float PointShadow(samplerCubeShadow map, int i, Reach r, vec3 n) {
    vec3 d = Lifted(i, r, n) - uLightPos[i].xyz;
    // A cube face holds the depth of the distance along its own axis.
    vec3 a = abs(d);
    float z = max(a.x, max(a.y, a.z));
    float near = uShadowClip[i].x, far = uShadowClip[i].y;
    float ref = ((far + near) / (far - near) - 2.0 * far * near / ((far - near) * z)) * 0.5 + 0.5;
#if TAPS > 1
    vec3 side = normalize(cross(d, a.y < 0.9 * length(d) ? vec3(0, 1, 0) : vec3(1, 0, 0)));
    vec3 other = normalize(cross(d, side));
    float step = uShadowTexel[i].x * z;
    float lit = 0.0;
    for (int t = 0; t < TAPS; ++t)
        lit += texture(map, vec4(d + (side * kTaps[t].x + other * kTaps[t].y) * step, ref));
    return lit / float(TAPS);
#else
    return texture(map, vec4(d, ref));
#endif
}

void main() {
    vec3 n = normalize(vNormal);
    vec3 base = vBase.rgb;
    vec3 toEye = uCamPos - vWorld;
    float eyeDist = length(toEye);
    vec3 v = toEye / max(eyeDist, 1e-4);
    vec3 light = uAmbient * base * (0.7 + 0.3 * n.y);
    Reach r;
    LIGHTS
    float fog = uFog > 0.0 ? exp(-eyeDist * uFog) : 1.0;
    vec3 c = light * fog;
    fragColor = vec4(pow(c, vec3(1.0 / 2.2)), vBase.a);
}
