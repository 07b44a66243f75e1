// Lit shapes, drawn instanced: each instance brings its model matrix, its normal matrix (the
// inverse transpose, worked out once on the CPU), its colour and its material.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec3 iNormal0;
layout(location = 8) in vec3 iNormal1;
layout(location = 9) in vec3 iNormal2;
layout(location = 10) in vec4 iColor;
layout(location = 11) in vec2 iMaterial; // specular strength, shininess
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vBase; // linear colour, alpha
out vec2 vMaterial;
// The depth pre-pass computes the same position, so equal depths pass its test.
invariant gl_Position;
void main() {
    vec4 w = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    vBase = vec4(pow(iColor.rgb, vec3(2.2)), iColor.a);
    vMaterial = iMaterial;
    gl_Position = uViewProj * w;
}
