// Blur of the sample game's motion players (none is ever made here: the engine has no motion
// player). The engine carries this effect built in and only looks for this file to switch it on;
// the code below says what the built-in effect does, the passes of blurcolor.fx.

texture colorTex;
float blurWeights[8];
float2 texelKernel[8];
float4x4 wvp;

sampler colorSampler = sampler_state {
  Texture = <colorTex>;
  MinFilter = Linear;
  MagFilter = Linear;
};

struct VertexOut {
  float4 pos : POSITION;
  float2 uv : TEXCOORD0;
};

VertexOut PassVS(float3 pos : POSITION, float2 uv : TEXCOORD0) {
  VertexOut o;
  o.pos = mul(float4(pos, 1), wvp);
  o.uv = uv;
  return o;
}

float4 BlurPS(float2 uv : TEXCOORD0) : COLOR {
  float4 c = tex2D(colorSampler, uv + texelKernel[0]) * blurWeights[0];
  for (int i = 1; i < 8; i++) {
    c += tex2D(colorSampler, uv + texelKernel[i]) * blurWeights[i];
    c += tex2D(colorSampler, uv - texelKernel[i]) * blurWeights[i];
  }
  return c;
}

technique PostProcess {
  pass P0 {
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    VertexShader = compile vs_2_0 PassVS();
    PixelShader = compile ps_2_0 BlurPS();
  }
}
