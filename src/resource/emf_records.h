// The record types of enhanced metafiles and of the EMF+ records in their comments, by the
// names the formats give them: those the metafile reader draws or keeps, and the ones its
// callers and tests write.
#pragma once
#include <cstdint>

enum EmfRecordType : uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_MOVETOEX = 27,
  EMR_EXCLUDECLIPRECT = 29,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31,
  EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_ARC = 45,
  EMR_CHORD = 46,
  EMR_PIE = 47,
  EMR_LINETO = 54,
  EMR_ARCTO = 55,
  EMR_SETARCDIRECTION = 57,
  EMR_SETMITERLIMIT = 58,
  EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60,
  EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64,
  EMR_SELECTCLIPPATH = 67,
  EMR_ABORTPATH = 68,
  EMR_COMMENT = 70,
  EMR_FILLRGN = 71,
  EMR_PAINTRGN = 74,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77,
  EMR_SETDIBITSTODEVICE = 80,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_CREATEMONOBRUSH = 93,
  EMR_CREATEDIBPATTERNBRUSHPT = 94,
  EMR_EXTCREATEPEN = 95,
  EMR_ALPHABLEND = 114,
};

// The header's signature, " EMF", and the identifier of a comment that holds EMF+ records, "EMF+".
constexpr uint32_t ENHMETA_SIGNATURE = 0x464D4520u;
constexpr uint32_t EMR_COMMENT_EMFPLUS = 0x2B464D45u;

enum EmfPlusRecordType : uint16_t {
  EmfPlusHeader = 0x4001,
  EmfPlusEndOfFile = 0x4002,
  EmfPlusGetDC = 0x4004,
  EmfPlusObject = 0x4008,
  EmfPlusClear = 0x4009,
  EmfPlusFillRects = 0x400A,
  EmfPlusDrawRects = 0x400B,
  EmfPlusFillPolygon = 0x400C,
  EmfPlusDrawLines = 0x400D,
  EmfPlusFillEllipse = 0x400E,
  EmfPlusDrawEllipse = 0x400F,
  EmfPlusFillPath = 0x4014,
  EmfPlusDrawPath = 0x4015,
  EmfPlusDrawBeziers = 0x4019,
  EmfPlusDrawImage = 0x401A,
  EmfPlusDrawString = 0x401C,
  EmfPlusSave = 0x4025,
  EmfPlusRestore = 0x4026,
  EmfPlusBeginContainer = 0x4027,
  EmfPlusBeginContainerNoParams = 0x4028,
  EmfPlusEndContainer = 0x4029,
  EmfPlusSetWorldTransform = 0x402A,
  EmfPlusResetWorldTransform = 0x402B,
  EmfPlusMultiplyWorldTransform = 0x402C,
  EmfPlusTranslateWorldTransform = 0x402D,
  EmfPlusScaleWorldTransform = 0x402E,
  EmfPlusRotateWorldTransform = 0x402F,
  EmfPlusSetPageTransform = 0x4030,
  EmfPlusResetClip = 0x4031,
  EmfPlusSetClipRect = 0x4032,
  EmfPlusSetClipPath = 0x4033,
};

// The kinds of EMF+ objects (the second byte of an EmfPlusObject record's flags).
enum EmfPlusObjectType : uint8_t {
  ObjectTypeBrush = 1,
  ObjectTypePen = 2,
  ObjectTypePath = 3,
  ObjectTypeImage = 5,
  ObjectTypeFont = 6,
  ObjectTypeStringFormat = 7,
};

enum EmfPlusBrushType : uint32_t {
  BrushTypeSolidColor = 0,
  BrushTypeHatchFill = 1,
  BrushTypeLinearGradient = 4,
};

enum EmfPlusUnitType : uint32_t {
  UnitTypeWorld = 0,
  UnitTypeDisplay = 1,
  UnitTypePixel = 2,
  UnitTypePoint = 3,
  UnitTypeInch = 4,
  UnitTypeDocument = 5,
  UnitTypeMillimeter = 6,
};

// The point types of an EMF+ path: the low three bits, and a flag that closes the figure.
enum EmfPlusPathPointType : uint8_t {
  PathPointTypeStart = 0,
  PathPointTypeLine = 1,
  PathPointTypeBezier = 3,
  PathPointTypeCloseSubpath = 0x80,
};

// The styles of a GDI pen (the low four bits of its style).
enum EmfPenStyle : int {
  PS_SOLID = 0,
  PS_DASH = 1,
  PS_DOT = 2,
  PS_DASHDOT = 3,
  PS_DASHDOTDOT = 4,
  PS_NULL = 5,
  PS_INSIDEFRAME = 6,
  PS_USERSTYLE = 7,
  PS_ALTERNATE = 8,
};

// The styles of a GDI brush that the reader tells apart (the others fill with their colour).
enum EmfBrushStyle : uint32_t {
  BS_SOLID = 0,
  BS_NULL = 1,
};

// The line styles of an EMF+ pen.
enum EmfPlusLineStyle : int32_t {
  LineStyleSolid = 0,
  LineStyleDash = 1,
  LineStyleDot = 2,
  LineStyleDashDot = 3,
  LineStyleDashDotDot = 4,
  LineStyleCustom = 5,
};
