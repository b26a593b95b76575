// Movie frames of the sample game: three 8-bit planes (Y, U, V) to RGB, BT.601 limited range.
// The engine carries this effect built in and only looks for this file to switch it on; the
// code below says what the built-in effect does.

texture SamplerY;
texture SamplerU;
texture SamplerV;
float4x4 wvp;

sampler planeY = sampler_state { Texture = <SamplerY>; MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
sampler planeU = sampler_state { Texture = <SamplerU>; MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
sampler planeV = sampler_state { Texture = <SamplerV>; MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };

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

float4 YuvPS(float2 uv : TEXCOORD0) : COLOR {
  float y = (tex2D(planeY, uv).r * 255 - 16) / 219;
  float u = (tex2D(planeU, uv).r * 255 - 128) / 224;
  float v = (tex2D(planeV, uv).r * 255 - 128) / 224;
  float3 rgb = float3(y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u);
  return float4(saturate(rgb), 1);
}

technique PostProcess {
  pass P0 {
    VertexShader = compile vs_2_0 PassVS();
    PixelShader = compile ps_2_0 YuvPS();
  }
}
