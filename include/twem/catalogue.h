/* The element catalogue: one row per element the library writes, reads or
 * handles.  The element codes below, the interface functions' element rows,
 * the emulator's handler table with its lookup index, and the code-to-word
 * table of C_InqFunctionSupport are all made from these rows; no element code
 * is written anywhere else.
 *
 * X(name, code20, code1x, counterClass, counterIndex, supportWord, handlerKind, handler)
 *   name           the element code's name, an enumerator of CgiElementCode
 *                  with the value code20
 *   code20         the code of the 2.0 encoding: class in bits 8-15, id in bits 0-7
 *   code1x         the code the interface writes for the element on a 1.x
 *                  context (its header writer sends TEXT FONT as TEXT FONT INDEX)
 *   counterClass, counterIndex
 *                  the use counter the interface adds 1 to for each element
 *                  written; -1, -1: the element is not counted
 *   supportWord    the driver support word C_InqFunctionSupport answers for
 *                  code20; -1: none (the answer is 0)
 *   handlerKind    BUILT: the emulator's handler table has a row with this handler;
 *                  PENDING: it has a row whose handler is not built yet (null:
 *                  the element takes the emulator's no-handler path);
 *                  NONE: no row (the element takes the no-handler path)
 *   handler        the handler's name in the emulator's table; - for NONE
 *
 * Rows are in ascending order of code20, so that every code20 is unique.
 * The class 6 settings that a 1.x context sends as an ESCAPE carry their 2.0
 * code in both columns: their 1.x form is an escape identifier, not an
 * element code. */
#ifndef TWEM_CATALOGUE_H
#define TWEM_CATALOGUE_H

/* Holds the element rows as one macro that emits nothing until a caller passes it a row macro X,
   which picks the columns it needs. A handler of - is not an expression, and a PENDING name has no
   function yet, so X must branch on handlerKind before using the handler. The 1.x column cannot be
   searched without knowing the context's version: BEGIN FIGURE becomes 0x30C, which is also the
   2.0 code of RESTORE PRIMITIVE CONTEXT. Counter indexes need not equal the id: 0x209 counts at 2,
   1 and 0x208 at 2, 9. Each row but the last needs its trailing backslash. */
#define TWEM_ELEMENT_CATALOGUE(X) \
    X(CGI_EL_NOOP,                                           0x000, 0x000,  0,  0, -1, BUILT,   emd_noop) \
    X(CGI_EL_BEGIN_METAFILE,                                 0x001, 0x001, -1, -1, -1, BUILT,   emd_opdv) \
    X(CGI_EL_END_METAFILE,                                   0x002, 0x002, -1, -1, -1, BUILT,   emd_cldv) \
    X(CGI_EL_BEGIN_PICTURE,                                  0x003, 0x003,  0,  3, -1, BUILT,   emd_begp) \
    X(CGI_EL_BEGIN_PICTURE_BODY,                             0x004, 0x004,  0,  4, -1, BUILT,   emd_begpb) \
    X(CGI_EL_END_PICTURE,                                    0x005, 0x005,  0,  5, -1, BUILT,   emd_endp) \
    X(CGI_EL_BEGIN_SEGMENT,                                  0x006, 0x006, -1, -1, -1, BUILT,   emd_begseg) \
    X(CGI_EL_END_SEGMENT,                                    0x007, 0x007, -1, -1, -1, BUILT,   emd_endseg) \
    X(CGI_EL_BEGIN_FIGURE,                                   0x008, 0x30C, -1, -1, -1, BUILT,   emd_begf) \
    X(CGI_EL_END_FIGURE,                                     0x009, 0x30D, -1, -1, -1, BUILT,   emd_endf) \
    X(CGI_EL_BEGIN_PROTECTION_REGION,                        0x00D, 0x00D, -1, -1, -1, BUILT,   emd_begpr) \
    X(CGI_EL_END_PROTECTION_REGION,                          0x00E, 0x00E, -1, -1, -1, BUILT,   emd_endpr) \
    X(CGI_EL_BEGIN_COMPOUND_TEXT_PATH,                       0x011, 0x011, -1, -1, 44, PENDING, emd_begctp) \
    X(CGI_EL_END_COMPOUND_TEXT_PATH,                         0x012, 0x012, -1, -1, -1, PENDING, emd_endctp) \
    X(CGI_EL_BEGIN_TILE_ARRAY,                               0x013, 0x013, -1, -1, -1, NONE,    -) \
    X(CGI_EL_END_TILE_ARRAY,                                 0x014, 0x014, -1, -1, -1, NONE,    -) \
    X(CGI_EL_END_PATTERN,                                    0x0F2, 0x0F2, -1, -1, -1, PENDING, emd_endpat) \
    X(CGI_EL_BEGIN_PATTERN,                                  0x0F3, 0x0F3, -1, -1, -1, PENDING, emd_begpat) \
    X(CGI_EL_INIT_3D,                                        0x0F4, 0x0F4, -1, -1, -1, BUILT,   emd_init3d) \
    X(CGI_EL_END_VIEW_DESCRIPTION,                           0x0F5, 0x0F5, -1, -1, -1, BUILT,   emd_endvw) \
    X(CGI_EL_BEGIN_VIEW_DESCRIPTION,                         0x0F6, 0x0F6,  0,  6, -1, BUILT,   emd_begvw) \
    X(CGI_EL_END_3D_OBJECT,                                  0x0F7, 0x0F7, -1, -1, -1, BUILT,   emd_end3d) \
    X(CGI_EL_BEGIN_3D_OBJECT,                                0x0F8, 0x0F8, -1, -1, -1, BUILT,   emd_beg3d) \
    X(CGI_EL_END_PATCH_DEFINITION,                           0x0F9, 0x0F9, -1, -1, -1, PENDING, emd_endpt) \
    X(CGI_EL_BEGIN_PATCH_DEFINITION,                         0x0FA, 0x0FA, -1, -1, -1, PENDING, emd_begpt) \
    X(CGI_EL_END_GROUP,                                      0x0FB, 0x0FB, -1, -1, -1, PENDING, emd_endgrp) \
    X(CGI_EL_BEGIN_GROUP,                                    0x0FC, 0x0FC, -1, -1, -1, PENDING, emd_beggrp) \
    X(CGI_EL_END_BLOCK_TEXT_REGION,                          0x0FD, 0x0FD, -1, -1, -1, PENDING, emd_endbtr) \
    X(CGI_EL_BEGIN_BLOCK_TEXT_REGION,                        0x0FE, 0x0FE, -1, -1,  5, PENDING, emd_begbtr) \
    X(CGI_EL_SETUP,                                          0x0FF, 0x0FF, -1, -1, -1, NONE,    -) \
    X(CGI_EL_METAFILE_VERSION,                               0x101, 0x101,  1,  1, -1, BUILT,   emd_mfver) \
    X(CGI_EL_METAFILE_DESCRIPTION,                           0x102, 0x102,  1,  2, -1, BUILT,   emd_mfdsc) \
    X(CGI_EL_VDC_TYPE,                                       0x103, 0x103,  1,  3, -1, BUILT,   emds_v) \
    X(CGI_EL_INTEGER_PRECISION,                              0x104, 0x104,  1,  4, -1, BUILT,   emds_ip) \
    X(CGI_EL_REAL_PRECISION,                                 0x105, 0x105,  1,  5, -1, BUILT,   emds_rp) \
    X(CGI_EL_INDEX_PRECISION,                                0x106, 0x106,  1,  6, -1, BUILT,   emds_ixp) \
    X(CGI_EL_COLOUR_PRECISION,                               0x107, 0x107,  1,  7, -1, BUILT,   emds_cp) \
    X(CGI_EL_COLOUR_INDEX_PRECISION,                         0x108, 0x108,  1,  8, -1, BUILT,   emds_cixp) \
    X(CGI_EL_MAXIMUM_COLOUR_INDEX,                           0x109, 0x109,  1,  9, -1, BUILT,   emds_mcix) \
    X(CGI_EL_COLOUR_VALUE_EXTENT,                            0x10A, 0x10A,  1, 10, -1, BUILT,   emds_cvlx) \
    X(CGI_EL_METAFILE_ELEMENT_LIST,                          0x10B, 0x10B,  1, 11, -1, BUILT,   emd_mfel) \
    X(CGI_EL_BEGIN_METAFILE_DEFAULTS_REPLACEMENT,            0x10C, 0x10C,  1, 12, -1, BUILT,   emd_begdr) \
    X(CGI_EL_FONT_LIST,                                      0x10D, 0x10D,  1, 13, -1, BUILT,   emds_fl) \
    X(CGI_EL_CHARACTER_SET_LIST,                             0x10E, 0x10E,  1, 14, -1, BUILT,   emds_chsl) \
    X(CGI_EL_CHARACTER_CODING_ANNOUNCER,                     0x10F, 0x10F,  1, 15, -1, BUILT,   emds_chc) \
    X(CGI_EL_NAME_PRECISION,                                 0x110, 0x110, -1, -1, -1, NONE,    -) \
    X(CGI_EL_MAXIMUM_VDC_EXTENT,                             0x111, 0x111, -1, -1, -1, NONE,    -) \
    X(CGI_EL_SEGMENT_PRIORITY_EXTENT,                        0x112, 0x112, -1, -1, -1, NONE,    -) \
    X(CGI_EL_COLOUR_MODEL,                                   0x113, 0x113, -1, -1, -1, NONE,    -) \
    X(CGI_EL_COLOUR_CALIBRATION,                             0x114, 0x114, -1, -1, -1, NONE,    -) \
    X(CGI_EL_SYMBOL_LIBRARY_LIST,                            0x117, 0x117, -1, -1, -1, NONE,    -) \
    X(CGI_EL_COLOUR_VALUE_EXTENT_BY_MODEL,                   0x1F8, 0x1F8, -1, -1, -1, BUILT,   emds_cvldx) \
    X(CGI_EL_END_METAFILE_DEFAULTS_REPLACEMENT,              0x1FA, 0x1FA, -1, -1, -1, BUILT,   emd_enddr) \
    X(CGI_EL_SCALING_MODE,                                   0x201, 0x201, -1, -1, -1, NONE,    -) \
    X(CGI_EL_COLOUR_SELECTION_MODE,                          0x202, 0x202,  2,  2, 38, BUILT,   emds_csm) \
    X(CGI_EL_LINE_WIDTH_SPEC_MODE,                           0x203, 0x203,  2,  3, -1, BUILT,   emds_lws) \
    X(CGI_EL_MARKER_SIZE_SPEC_MODE,                          0x204, 0x204,  2,  4, -1, BUILT,   emds_mss) \
    X(CGI_EL_EDGE_WIDTH_SPEC_MODE,                           0x205, 0x205,  2,  5, -1, BUILT,   emds_ews) \
    X(CGI_EL_VDC_EXTENT,                                     0x206, 0x206,  2,  6, -1, BUILT,   emds_dvwn) \
    X(CGI_EL_BACKGROUND_COLOUR,                              0x207, 0x207,  2,  7, -1, BUILT,   emds_bgc) \
    X(CGI_EL_DEVICE_VIEWPORT,                                0x208, 0x208,  2,  9, -1, BUILT,   emds_dvvp) \
    X(CGI_EL_DEVICE_VIEWPORT_SPEC_MODE,                      0x209, 0x20C,  2,  1, -1, BUILT,   emds_vpsm) \
    X(CGI_EL_DEVICE_VIEWPORT_MAPPING,                        0x20A, 0x20D, -1, -1, -1, BUILT,   emds_vpm) \
    X(CGI_EL_LINE_REPRESENTATION,                            0x20B, 0x20B, -1, -1, -1, PENDING, emds_lnr) \
    X(CGI_EL_MARKER_REPRESENTATION,                          0x20C, 0x20C, -1, -1, -1, PENDING, emds_mkr) \
    X(CGI_EL_TEXT_REPRESENTATION,                            0x20D, 0x20D, -1, -1, -1, PENDING, emds_txr) \
    X(CGI_EL_FILL_REPRESENTATION,                            0x20E, 0x20E, -1, -1, -1, PENDING, emds_flr) \
    X(CGI_EL_EDGE_REPRESENTATION,                            0x20F, 0x20F, -1, -1, -1, PENDING, emds_edr) \
    X(CGI_EL_INTERIOR_STYLE_SPEC_MODE,                       0x210, 0x210, -1, -1, -1, NONE,    -) \
    X(CGI_EL_LINE_AND_EDGE_TYPE_DEFINITION,                  0x211, 0x211, -1, -1, -1, BUILT,   emds_letd) \
    X(CGI_EL_HATCH_STYLE_DEFINITION,                         0x212, 0x212, -1, -1, -1, BUILT,   emds_hsd) \
    X(CGI_EL_GEOMETRIC_PATTERN_DEFINITION,                   0x213, 0x213, -1, -1, -1, BUILT,   emds_gpd) \
    X(CGI_EL_PRIMITIVE_CONTEXT_ASSOCIATION,                  0x2F3, 0x2F3, -1, -1, -1, BUILT,   emds_pca) \
    X(CGI_EL_VIEW_ORIENTATION_MATRIX,                        0x2F4, 0x2F4, -1, -1, -1, BUILT,   emds_vorm) \
    X(CGI_EL_VDC_EXTENT_3D,                                  0x2F5, 0x2F5,  2, 10, -1, BUILT,   emds_dvwn3d) \
    X(CGI_EL_VIEW_MAPPING,                                   0x2F6, 0x2F6, -1, -1, -1, BUILT,   emds_vmp) \
    X(CGI_EL_VIEW_ORIENTATION,                               0x2F7, 0x2F7, -1, -1, -1, BUILT,   emds_vor) \
    X(CGI_EL_BACKGROUND_STYLE_BY_SEGMENT,                    0x2F8, 0x2F8, -1, -1, -1, BUILT,   emds_bgstyle) \
    X(CGI_EL_CHARACTER_HEIGHT_SPEC_MODE,                     0x2F9, 0x2F9,  2,  8, -1, BUILT,   emds_chsm) \
    X(CGI_EL_FONT_SELECTION_MODE,                            0x2FC, 0x2FC,  1, 16, -1, BUILT,   emds_fsm) \
    X(CGI_EL_VDC_INTEGER_PRECISION,                          0x301, 0x301,  3,  1, -1, BUILT,   emds_vip) \
    X(CGI_EL_VDC_REAL_PRECISION,                             0x302, 0x302,  3,  2, -1, BUILT,   emds_vrp) \
    X(CGI_EL_AUXILIARY_COLOUR,                               0x303, 0x303,  3,  3, -1, BUILT,   emds_axc) \
    X(CGI_EL_TRANSPARENCY,                                   0x304, 0x304,  3,  4, -1, BUILT,   emds_tran) \
    X(CGI_EL_CLIP_RECTANGLE,                                 0x305, 0x305,  3,  5, -1, BUILT,   emds_clpr) \
    X(CGI_EL_CLIP_INDICATOR,                                 0x306, 0x306,  3,  6, -1, BUILT,   emds_clip) \
    X(CGI_EL_NEW_REGION,                                     0x30A, 0x30E, -1, -1, -1, BUILT,   emd_clf) \
    X(CGI_EL_SAVE_PRIMITIVE_CONTEXT,                         0x30B, 0x30B, -1, -1, -1, PENDING, emd_spa) \
    X(CGI_EL_RESTORE_PRIMITIVE_CONTEXT,                      0x30C, 0x30C, -1, -1, -1, PENDING, emd_rpa) \
    X(CGI_EL_PROTECTION_REGION_INDICATOR,                    0x311, 0x311, -1, -1, -1, BUILT,   emds_pri) \
    X(CGI_EL_GENERALIZED_TEXT_PATH_MODE,                     0x312, 0x312, -1, -1, -1, BUILT,   emds_gtpm) \
    X(CGI_EL_MITRE_LIMIT,                                    0x313, 0x313,  3,  7, -1, BUILT,   emds_ml) \
    X(CGI_EL_TRANSPARENT_CELL_COLOUR,                        0x314, 0x314, -1, -1, -1, NONE,    -) \
    X(CGI_EL_INIT_BUFFERING,                                 0x3FA, 0x3FA, -1, -1, -1, PENDING, emd_initb) \
    X(CGI_EL_NEW_FACE,                                       0x3FB, 0x3FB, -1, -1, -1, PENDING, emd_nfc) \
    X(CGI_EL_TEXT_PATH_ALIGNMENT,                            0x3FC, 0x3FC, -1, -1, -1, PENDING, emds_tpa) \
    X(CGI_EL_POP_TRANSFORM_WARP,                             0x3FD, 0x3FD, -1, -1, -1, PENDING, emds_popt) \
    X(CGI_EL_PUSH_TRANSFORM_WARP,                            0x3FE, 0x3FE, -1, -1, -1, PENDING, emds_ptw) \
    X(CGI_EL_PATCH_ID,                                       0x3FF, 0x3FF, -1, -1, -1, PENDING, emds_ptid) \
    X(CGI_EL_POLYLINE,                                       0x401, 0x401, -1, -1,  1, BUILT,   emd_pl) \
    X(CGI_EL_DISJOINT_POLYLINE,                              0x402, 0x402, -1, -1,  2, BUILT,   emd_dpl) \
    X(CGI_EL_POLYMARKER,                                     0x403, 0x403, -1, -1,  3, BUILT,   emd_pm) \
    X(CGI_EL_TEXT,                                           0x404, 0x404, -1, -1,  4, PENDING, emd_tx) \
    X(CGI_EL_RESTRICTED_TEXT,                                0x405, 0x405, -1, -1, -1, PENDING, emd_rtx) \
    X(CGI_EL_APPEND_TEXT,                                    0x406, 0x406, -1, -1, -1, PENDING, emd_atx) \
    X(CGI_EL_POLYGON,                                        0x407, 0x407, -1, -1, -1, BUILT,   emd_pg) \
    X(CGI_EL_POLYGON_SET,                                    0x408, 0x408, -1, -1, -1, BUILT,   emd_pgs) \
    X(CGI_EL_CELL_ARRAY,                                     0x409, 0x409, -1, -1, -1, PENDING, emd_ca) \
    X(CGI_EL_GDP,                                            0x40A, 0x40A, -1, -1, 37, BUILT,   emd_gdp) \
    X(CGI_EL_RECTANGLE,                                      0x40B, 0x40B, -1, -1,  9, BUILT,   emd_rect) \
    X(CGI_EL_CIRCLE,                                         0x40C, 0x40C, -1, -1, 10, BUILT,   emd_circ) \
    X(CGI_EL_CIRCULAR_ARC_3_POINT,                           0x40D, 0x40D, -1, -1, 11, BUILT,   emd_ca3) \
    X(CGI_EL_CIRCULAR_ARC_3_POINT_CLOSE,                     0x40E, 0x40E, -1, -1, 12, BUILT,   emd_ca3c) \
    X(CGI_EL_CIRCULAR_ARC_CENTRE,                            0x40F, 0x40F, -1, -1, 13, BUILT,   emd_cac) \
    X(CGI_EL_CIRCULAR_ARC_CENTRE_CLOSE,                      0x410, 0x410, -1, -1, 14, BUILT,   emd_cacc) \
    X(CGI_EL_ELLIPSE,                                        0x411, 0x411, -1, -1, 15, BUILT,   emd_ellip) \
    X(CGI_EL_ELLIPTICAL_ARC,                                 0x412, 0x412, -1, -1, 16, BUILT,   emd_ea) \
    X(CGI_EL_ELLIPTICAL_ARC_CLOSE,                           0x413, 0x413, -1, -1, 17, BUILT,   emd_eac) \
    X(CGI_EL_CIRCULAR_ARC_CENTRE_REVERSED,                   0x414, 0x414, -1, -1, 18, NONE,    -) \
    X(CGI_EL_CONNECTING_EDGE,                                0x415, 0x415, -1, -1, -1, NONE,    -) \
    X(CGI_EL_HYPERBOLIC_ARC,                                 0x416, 0x416, -1, -1, -1, NONE,    -) \
    X(CGI_EL_PARABOLIC_ARC,                                  0x417, 0x417, -1, -1, -1, NONE,    -) \
    X(CGI_EL_NUB,                                            0x418, 0x418, -1, -1, -1, BUILT,   emd_nubs) \
    X(CGI_EL_NURB,                                           0x419, 0x419, -1, -1, -1, BUILT,   emd_nurbs) \
    X(CGI_EL_POLYBEZIER,                                     0x41A, 0x41A, -1, -1, -1, NONE,    -) \
    X(CGI_EL_POLYSYMBOL,                                     0x41B, 0x41B, -1, -1, 24, NONE,    -) \
    X(CGI_EL_INSERT_OBJECT,                                  0x41E, 0x41E, -1, -1, -1, BUILT,   emd_insobj) \
    X(CGI_EL_WEIGHTS,                                        0x4E3, 0x4E3, -1, -1, -1, BUILT,   emd_wts) \
    X(CGI_EL_CONTROL_POINTS_3D,                              0x4E4, 0x4E4, -1, -1, -1, BUILT,   emd_cvp3d) \
    X(CGI_EL_ELLIPTICAL_ARC_3D,                              0x4E5, 0x4E5, -1, -1, -1, BUILT,   emd_ea3d) \
    X(CGI_EL_INSERT_OBJECT_3D,                               0x4E6, 0x4E6, -1, -1, -1, BUILT,   emd_insobj3d) \
    X(CGI_EL_CAD_RAY,                                        0x4E7, 0x4E7, -1, -1, -1, BUILT,   emd_cadray) \
    X(CGI_EL_POLYMARKER_3D,                                  0x4E8, 0x4E8, -1, -1, -1, BUILT,   emd_pm3d) \
    X(CGI_EL_POLYSPLINE_3D,                                  0x4E9, 0x4E9, -1, -1, -1, BUILT,   emd_polyspline3d) \
    X(CGI_EL_NURB_3D,                                        0x4EA, 0x4EA, -1, -1, -1, BUILT,   emd_nurbs3D) \
    X(CGI_EL_CIRCULAR_ARC_3_POINT_3D,                        0x4EB, 0x4EB, -1, -1, -1, BUILT,   emd_ca3_3d) \
    X(CGI_EL_VERTEX_INDEX,                                   0x4EC, 0x4EC, -1, -1, -1, BUILT,   emd_vtxind) \
    X(CGI_EL_CIRCLE_3D,                                      0x4ED, 0x4ED, -1, -1, -1, BUILT,   emd_circ3d) \
    X(CGI_EL_ELLIPSE_3D,                                     0x4EE, 0x4EE, -1, -1, -1, BUILT,   emd_ellip3d) \
    X(CGI_EL_LINE_3D,                                        0x4EF, 0x4EF, -1, -1, -1, BUILT,   emd_pl3d) \
    X(CGI_EL_VERTEX_3D,                                      0x4F0, 0x4F0, -1, -1, -1, BUILT,   emd_vtx3d) \
    X(CGI_EL_HYPERLINK_DEFINITION,                           0x4F1, 0x4F1, -1, -1, -1, BUILT,   emd_hld) \
    X(CGI_EL_ELLIPTICAL_ARC_3_POINT,                         0x4F6, 0x4F6, -1, -1, -1, BUILT,   emd_ea3) \
    X(CGI_EL_BLOCK_TEXT,                                     0x4F8, 0x4F8, -1, -1,  5, PENDING, emd_btx) \
    X(CGI_EL_INSERTED_FILE,                                  0x4F9, 0x4F9, -1, -1, 34, NONE,    -) \
    X(CGI_EL_END_COMPOUND_CELL_ARRAY,                        0x4FA, 0x4FA, -1, -1, 33, NONE,    -) \
    X(CGI_EL_BEGIN_COMPOUND_CELL_ARRAY,                      0x4FB, 0x4FB, -1, -1, 32, NONE,    -) \
    X(CGI_EL_ROUNDED_RECTANGLE,                              0x4FC, 0x4FC, -1, -1, 29, NONE,    -) \
    X(CGI_EL_POLYSPLINE,                                     0x4FD, 0x4FD, -1, -1, 28, NONE,    -) \
    X(CGI_EL_SHARP_POLYBEZIER,                               0x4FE, 0x4FE, -1, -1, 27, NONE,    -) \
    X(CGI_EL_PRIVATE_POLYBEZIER,                             0x4FF, 0x4FF, -1, -1, 23, NONE,    -) \
    X(CGI_EL_LINE_BUNDLE_INDEX,                              0x501, 0x501, -1, -1, -1, BUILT,   emds_lni) \
    X(CGI_EL_LINE_TYPE,                                      0x502, 0x502, -1, -1, -1, BUILT,   emds_ln) \
    X(CGI_EL_LINE_WIDTH,                                     0x503, 0x503, -1, -1, -1, BUILT,   emds_lw) \
    X(CGI_EL_LINE_COLOUR,                                    0x504, 0x504, -1, -1, -1, BUILT,   emds_plc) \
    X(CGI_EL_MARKER_BUNDLE_INDEX,                            0x505, 0x505, -1, -1, -1, BUILT,   emds_mki) \
    X(CGI_EL_MARKER_TYPE,                                    0x506, 0x506, -1, -1, -1, BUILT,   emds_mk) \
    X(CGI_EL_MARKER_SIZE,                                    0x507, 0x507, -1, -1, -1, BUILT,   emds_mksz) \
    X(CGI_EL_MARKER_COLOUR,                                  0x508, 0x508, -1, -1, -1, BUILT,   emds_pmc) \
    X(CGI_EL_TEXT_BUNDLE_INDEX,                              0x509, 0x509, -1, -1, -1, BUILT,   emds_txi) \
    X(CGI_EL_TEXT_FONT_INDEX,                                0x50A, 0x50A, -1, -1, -1, PENDING, emds_txfi) \
    X(CGI_EL_TEXT_PRECISION,                                 0x50B, 0x50B, -1, -1, -1, PENDING, emds_txpr) \
    X(CGI_EL_CHARACTER_EXPANSION_FACTOR,                     0x50C, 0x50C, -1, -1, -1, PENDING, emds_chxp) \
    X(CGI_EL_CHARACTER_SPACING,                              0x50D, 0x50D, -1, -1, -1, PENDING, emds_chsp) \
    X(CGI_EL_TEXT_COLOUR,                                    0x50E, 0x50E, -1, -1, -1, PENDING, emds_txc) \
    X(CGI_EL_CHARACTER_HEIGHT,                               0x50F, 0x50F, -1, -1, -1, PENDING, emds_chh) \
    X(CGI_EL_CHARACTER_ORIENTATION,                          0x510, 0x510, -1, -1, -1, PENDING, emds_chup) \
    X(CGI_EL_TEXT_PATH,                                      0x511, 0x511, -1, -1, -1, PENDING, emds_txp) \
    X(CGI_EL_TEXT_ALIGNMENT,                                 0x512, 0x512, -1, -1, -1, PENDING, emds_txal) \
    X(CGI_EL_CHARACTER_SET_INDEX,                            0x513, 0x513, -1, -1, -1, PENDING, emds_chsi) \
    X(CGI_EL_ALTERNATE_CHARACTER_SET_INDEX,                  0x514, 0x514, -1, -1, -1, PENDING, emds_achsi) \
    X(CGI_EL_FILL_BUNDLE_INDEX,                              0x515, 0x515, -1, -1, -1, BUILT,   emds_fai) \
    X(CGI_EL_INTERIOR_STYLE,                                 0x516, 0x516, -1, -1, -1, BUILT,   emds_fais) \
    X(CGI_EL_FILL_COLOUR,                                    0x517, 0x517, -1, -1, -1, BUILT,   emds_fac) \
    X(CGI_EL_HATCH_INDEX,                                    0x518, 0x518, -1, -1, -1, BUILT,   emds_fahi) \
    X(CGI_EL_PATTERN_INDEX,                                  0x519, 0x519, -1, -1, -1, BUILT,   emds_fapi) \
    X(CGI_EL_EDGE_BUNDLE_INDEX,                              0x51A, 0x51A, -1, -1, -1, BUILT,   emds_edi) \
    X(CGI_EL_EDGE_TYPE,                                      0x51B, 0x51B, -1, -1, -1, BUILT,   emds_e) \
    X(CGI_EL_EDGE_WIDTH,                                     0x51C, 0x51C, -1, -1, -1, BUILT,   emds_ew) \
    X(CGI_EL_EDGE_COLOUR,                                    0x51D, 0x51D, -1, -1, -1, BUILT,   emds_ec) \
    X(CGI_EL_EDGE_VISIBILITY,                                0x51E, 0x51E, -1, -1, -1, BUILT,   emds_evis) \
    X(CGI_EL_FILL_REFERENCE_POINT,                           0x51F, 0x51F, -1, -1, -1, BUILT,   emds_farp) \
    X(CGI_EL_PATTERN_TABLE,                                  0x520, 0x520, -1, -1, -1, PENDING, emds_pt) \
    X(CGI_EL_PATTERN_SIZE,                                   0x521, 0x521, -1, -1, -1, BUILT,   emds_psz) \
    X(CGI_EL_COLOUR_TABLE,                                   0x522, 0x522, -1, -1, -1, PENDING, emds_ct) \
    X(CGI_EL_ASPECT_SOURCE_FLAGS,                            0x523, 0x523, -1, -1, -1, NONE,    -) \
    X(CGI_EL_LINE_TYPE_CONTINUATION,                         0x527, 0x527, -1, -1, -1, NONE,    -) \
    X(CGI_EL_LINE_TYPE_INITIAL_OFFSET,                       0x528, 0x528, -1, -1, -1, NONE,    -) \
    X(CGI_EL_TEXT_SCORE_TYPE,                                0x529, 0x529, -1, -1, -1, NONE,    -) \
    X(CGI_EL_RESTRICTED_TEXT_TYPE,                           0x52A, 0x52A, -1, -1, -1, NONE,    -) \
    X(CGI_EL_INTERPOLATED_INTERIOR,                          0x52B, 0x52B, -1, -1, -1, PENDING, emds_iid) \
    X(CGI_EL_EDGE_CAP,                                       0x52C, 0x52C, -1, -1, -1, NONE,    -) \
    X(CGI_EL_EDGE_TYPE_CONTINUATION,                         0x52E, 0x52E, -1, -1, -1, NONE,    -) \
    X(CGI_EL_EDGE_TYPE_INITIAL_OFFSET,                       0x52F, 0x52F, -1, -1, -1, NONE,    -) \
    X(CGI_EL_SYMBOL_LIBRARY_INDEX,                           0x530, 0x530, -1, -1, -1, NONE,    -) \
    X(CGI_EL_SYMBOL_COLOUR,                                  0x531, 0x531, -1, -1, -1, NONE,    -) \
    X(CGI_EL_SYMBOL_SIZE,                                    0x532, 0x532, -1, -1, -1, NONE,    -) \
    X(CGI_EL_SYMBOL_ORIENTATION,                             0x533, 0x533, -1, -1, -1, NONE,    -) \
    X(CGI_EL_GEOMETRIC_PATTERN_DRAW_STYLE,                   0x534, 0x534, -1, -1, -1, BUILT,   emds_gpds) \
    X(CGI_EL_GENERALIZED_TEXT_PATH_START_FIGURE,             0x535, 0x535, -1, -1, -1, NONE,    -) \
    X(CGI_EL_SHOW_TEXT,                                      0x536, 0x536, -1, -1, -1, BUILT,   emds_shtx) \
    X(CGI_EL_BLOCK_TEXT_REGION_MARGINS,                      0x550, 0x550, -1, -1, -1, PENDING, emds_btrm) \
    X(CGI_EL_BLOCK_TEXT_REGION_EXPANSION,                    0x551, 0x551, -1, -1, -1, PENDING, emds_btre) \
    X(CGI_EL_BLOCK_TEXT_REGION_ANCHOR,                       0x552, 0x552, -1, -1, -1, PENDING, emds_btra) \
    X(CGI_EL_BLOCK_TEXT_PARAGRAPH_HORIZONTAL_ALIGNMENT,      0x553, 0x553, -1, -1, -1, PENDING, emds_btpha) \
    X(CGI_EL_BLOCK_TEXT_PARAGRAPH_VERTICAL_ALIGNMENT,        0x554, 0x554, -1, -1, -1, PENDING, emds_btpva) \
    X(CGI_EL_BLOCK_TEXT_LINE_FLOW,                           0x555, 0x555, -1, -1, -1, PENDING, emds_btlf) \
    X(CGI_EL_BLOCK_TEXT_PARAGRAPH_SPACING,                   0x560, 0x560, -1, -1, -1, PENDING, emds_btpsp) \
    X(CGI_EL_BLOCK_TEXT_PARAGRAPH_INDENT,                    0x561, 0x561, -1, -1, -1, PENDING, emds_btpin) \
    X(CGI_EL_BLOCK_TEXT_PARAGRAPH_TABS,                      0x562, 0x562, -1, -1, -1, PENDING, emds_btptb) \
    X(CGI_EL_BLOCK_TEXT_PARAGRAPH_BULLET,                    0x563, 0x563, -1, -1, -1, PENDING, emds_btpb) \
    X(CGI_EL_BLOCK_TEXT_PARAGRAPH_BULLET_LEVEL,              0x564, 0x564, -1, -1, -1, PENDING, emds_btpbl) \
    X(CGI_EL_BLOCK_TEXT_PARAGRAPH_LINE_HORIZONTAL_ALIGNMENT, 0x565, 0x565, -1, -1, -1, PENDING, emds_btplha) \
    X(CGI_EL_BLOCK_TEXT_PARAGRAPH_LINE_VERTICAL_ALIGNMENT,   0x566, 0x566, -1, -1, -1, PENDING, emds_btplva) \
    X(CGI_EL_BLOCK_TEXT_PARAGRAPH_LINE_SPACING,              0x567, 0x567, -1, -1, -1, PENDING, emds_btlsp) \
    X(CGI_EL_BLOCK_TEXT_WORD_WRAP,                           0x568, 0x568, -1, -1, -1, PENDING, emds_btpww) \
    X(CGI_EL_BLOCK_TEXT_FORWARD_ADVANCE_DISTANCE,            0x570, 0x570, -1, -1, -1, PENDING, emds_btadv) \
    X(CGI_EL_BLOCK_TEXT_WORD_SPACING,                        0x571, 0x571, -1, -1, -1, PENDING, emds_btwsp) \
    X(CGI_EL_BLOCK_TEXT_EXTERNAL_LEADING,                    0x572, 0x572, -1, -1, -1, PENDING, emds_btel) \
    X(CGI_EL_GRADIENT_OFFSET,                                0x57A, 0x57A, -1, -1, -1, PENDING, emds_go) \
    X(CGI_EL_GRADIENT_EDGE,                                  0x57B, 0x57B, -1, -1, -1, PENDING, emds_ge) \
    X(CGI_EL_GRADIENT_ANGLE,                                 0x57C, 0x57C, -1, -1, -1, PENDING, emds_ga) \
    X(CGI_EL_GRADIENT_DESCRIPTION,                           0x57D, 0x57D, -1, -1, -1, PENDING, emds_gd) \
    X(CGI_EL_GRADIENT_STYLE,                                 0x57E, 0x57E, -1, -1, -1, PENDING, emds_gs) \
    X(CGI_EL_SILHOUETTE_EDGE_MODE,                           0x5DF, 0x5DF, -1, -1, -1, BUILT,   emds_silm) \
    X(CGI_EL_RULINGS,                                        0x5E0, 0x5E0, -1, -1, -1, BUILT,   emds_ruls) \
    X(CGI_EL_CURVE_SURFACE_PARAMETERS,                       0x5E1, 0x5E1, -1, -1, -1, BUILT,   emds_cspm) \
    X(CGI_EL_SURFACE_ATTRIBUTES,                             0x5E2, 0x5E2, -1, -1, -1, BUILT,   emds_sfat) \
    X(CGI_EL_CHARACTER_SET,                                  0x5E3, 0x5E3, -1, -1, -1, PENDING, emds_cset) \
    X(CGI_EL_DROP_SHADOW_SPECIFICATIONS,                     0x5E4, 0x5E4, -1, -1, -1, BUILT,   emds_dssp) \
    X(CGI_EL_DROP_SHADOW_MODE,                               0x5E5, 0x5E5, -1, -1, -1, BUILT,   emds_dsm) \
    X(CGI_EL_CHARACTER_MAP_INDEX,                            0x5E6, 0x5E6, -1, -1, -1, BUILT,   emds_chmpi) \
    X(CGI_EL_CHARACTER_MAP,                                  0x5E7, 0x5E7, -1, -1, -1, BUILT,   emds_chmp) \
    X(CGI_EL_FONT_WIDTHS_INDEX,                              0x5E8, 0x5E8, -1, -1, -1, BUILT,   emds_fwi) \
    X(CGI_EL_TRANSFORM_STACK_MARK,                           0x5E9, 0x5E9, -1, -1, -1, BUILT,   emds_tsmk) \
    X(CGI_EL_OBJECT_ATTRIBUTES,                              0x5EA, 0x5EA, -1, -1, -1, BUILT,   emds_objat) \
    X(CGI_EL_RECTANGULAR_MESH_ATTRIBUTES,                    0x5EB, 0x5EB, -1, -1, -1, BUILT,   emds_rmat) \
    X(CGI_EL_COLOUR_NAME,                                    0x5EC, 0x5EC, -1, -1, -1, BUILT,   emds_cnm) \
    X(CGI_EL_FONT_WIDTHS,                                    0x5ED, 0x5ED, -1, -1, -1, BUILT,   emds_fw) \
    X(CGI_EL_EXTRUSION,                                      0x5EE, 0x5EE, -1, -1, -1, BUILT,   emds_extr) \
    X(CGI_EL_VIEW_STATUS,                                    0x5EF, 0x5EF, -1, -1, -1, BUILT,   emds_vwst) \
    X(CGI_EL_SCALE_3D,                                       0x5F0, 0x5F0, -1, -1, -1, BUILT,   emds_tscl3d) \
    X(CGI_EL_SCALE_2D,                                       0x5F1, 0x5F1, -1, -1, -1, BUILT,   emds_tscl2d) \
    X(CGI_EL_ROTATE_3D,                                      0x5F2, 0x5F2, -1, -1, -1, BUILT,   emds_trot3d) \
    X(CGI_EL_ROTATE_2D,                                      0x5F3, 0x5F3, -1, -1, -1, BUILT,   emds_trot2d) \
    X(CGI_EL_TRANSLATE_3D,                                   0x5F4, 0x5F4, -1, -1, -1, BUILT,   emds_ttrn3d) \
    X(CGI_EL_TRANSLATE_2D,                                   0x5F5, 0x5F5, -1, -1, -1, BUILT,   emds_ttrn2d) \
    X(CGI_EL_CLEAR_TRANSFORMS,                               0x5F6, 0x5F6, -1, -1, -1, BUILT,   emds_ctrn) \
    X(CGI_EL_POP_TRANSFORM,                                  0x5F7, 0x5F7, -1, -1, -1, BUILT,   emds_ptrn) \
    X(CGI_EL_TRANSFORMATION_MATRIX_3D,                       0x5F8, 0x5F8, -1, -1, -1, BUILT,   emds_tmat3d) \
    X(CGI_EL_TRANSFORMATION_MATRIX_2D,                       0x5F9, 0x5F9, -1, -1, -1, BUILT,   emds_tmat2d) \
    X(CGI_EL_CHARACTER_HEIGHT_MODE,                          0x5FA, 0x5FA, -1, -1, -1, NONE,    -) \
    X(CGI_EL_CURRENT_POSITION_MODE,                          0x5FB, 0x5FB, -1, -1, -1, PENDING, emds_cpmode) \
    X(CGI_EL_CURRENT_POSITION,                               0x5FC, 0x5FC, -1, -1, -1, PENDING, emds_curpos) \
    X(CGI_EL_TEXT_FONT,                                      0x5FD, 0x5FD, -1, -1, -1, PENDING, emds_txf) \
    X(CGI_EL_INQ_FONT_METRICS,                               0x5FF, 0x5FF, -1, -1, -1, NONE,    -) \
    X(CGI_EL_ESCAPE,                                         0x601, 0x601, -1, -1, -1, PENDING, emd_esc) \
    X(CGI_EL_UNDERLINE_MODE,                                 0x611, 0x611, -1, -1, -1, PENDING, emds_txulm) \
    X(CGI_EL_SCRIPT_MODE,                                    0x612, 0x612, -1, -1, -1, PENDING, emds_txscm) \
    X(CGI_EL_SHADOW_MODE,                                    0x613, 0x613, -1, -1, -1, PENDING, emds_txshm) \
    X(CGI_EL_MEDIA_SIZE,                                     0x618, 0x618, -1, -1, -1, NONE,    -) \
    X(CGI_EL_CHARACTER_MODE,                                 0x620, 0x620, -1, -1, -1, PENDING, emds_chm) \
    X(CGI_EL_RESOLUTION_MODE,                                0x624, 0x624, -1, -1, -1, NONE,    -) \
    X(CGI_EL_LINE_CAP_TYPE,                                  0x627, 0x627, -1, -1, -1, BUILT,   emds_lnct) \
    X(CGI_EL_LINE_JOIN_TYPE,                                 0x628, 0x628, -1, -1, -1, BUILT,   emds_lnjt) \
    X(CGI_EL_EDGE_JOIN_TYPE,                                 0x629, 0x629, -1, -1, -1, BUILT,   emds_ejt) \
    X(CGI_EL_MEDIA_TYPE,                                     0x640, 0x640, -1, -1, -1, NONE,    -) \
    X(CGI_EL_NUMBER_OF_COPIES,                               0x641, 0x641, -1, -1, -1, NONE,    -) \
    X(CGI_EL_ORIENTATION,                                    0x642, 0x642, -1, -1, -1, NONE,    -) \
    X(CGI_EL_COLOUR_REVERSAL,                                0x645, 0x645, -1, -1, -1, NONE,    -) \
    X(CGI_EL_LINE_CAP_ATTRIBUTES,                            0x646, 0x646, -1, -1, -1, BUILT,   emds_lcatt) \
    X(CGI_EL_BEGIN_EFFECT_DEFINITION,                        0x649, 0x649, -1, -1, -1, PENDING, emd_begeff) \
    X(CGI_EL_END_EFFECT_DEFINITION,                          0x650, 0x650, -1, -1, -1, PENDING, emd_endeff) \
    X(CGI_EL_LINE_END_STYLE_ATTRIBUTES,                      0x651, 0x651, -1, -1, -1, BUILT,   emds_lest) \
    X(CGI_EL_BEGIN_DATA,                                     0x652, 0x652, -1, -1, -1, PENDING, emd_begdata) \
    X(CGI_EL_DATA,                                           0x653, 0x653, -1, -1, -1, PENDING, emd_data) \
    X(CGI_EL_END_DATA,                                       0x654, 0x654, -1, -1, -1, PENDING, emd_enddata) \
    X(CGI_EL_BACKGROUND_STYLE,                               0x655, 0x655, -1, -1, -1, BUILT,   emds_bkgstyle) \
    X(CGI_EL_EPS_MODE,                                       0x656, 0x656, -1, -1, -1, PENDING, emds_EPSmode) \
    X(CGI_EL_FILL_MODE,                                      0x657, 0x657, -1, -1, -1, BUILT,   emds_fm) \
    X(CGI_EL_BEGIN_SYMBOL,                                   0x658, 0x658, -1, -1, -1, PENDING, emd_begsym) \
    X(CGI_EL_END_SYMBOL,                                     0x659, 0x659, -1, -1, -1, PENDING, emd_endsym) \
    X(CGI_EL_BEGIN_LAYER,                                    0x660, 0x660, -1, -1, -1, PENDING, emd_beglay) \
    X(CGI_EL_END_LAYER,                                      0x661, 0x661, -1, -1, -1, PENDING, emd_endlay) \
    X(CGI_EL_LAYER_VISIBILITY,                               0x662, 0x662, -1, -1, 40, PENDING, emds_lvis) \
    X(CGI_EL_TEXT_OFFSET,                                    0x664, 0x664, -1, -1, -1, PENDING, emds_txof) \
    X(CGI_EL_INQ_TEXT_EXTENT,                                0x6FC, 0x6FC, -1, -1, -1, PENDING, emdq_txx) \
    X(CGI_EL_INQ_ORIGIN,                                     0x6FE, 0x6FE, -1, -1, -1, NONE,    -) \
    X(CGI_EL_MESSAGE,                                        0x701, 0x701, -1, -1, -1, PENDING, emd_msg) \
    X(CGI_EL_APPLICATION_DATA,                               0x702, 0x702, -1, -1, -1, PENDING, emd_apd) \
    X(CGI_EL_COPY_SEGMENT,                                   0x801, 0x801, -1, -1, -1, BUILT,   emd_cpyseg) \
    X(CGI_EL_INHERITANCE_FILTER,                             0x802, 0x802, -1, -1, -1, NONE,    -) \
    X(CGI_EL_CLIP_INHERITANCE,                               0x803, 0x803, -1, -1, -1, NONE,    -) \
    X(CGI_EL_SEGMENT_HIGHLIGHTING,                           0x805, 0x805, -1, -1, -1, NONE,    -) \
    X(CGI_EL_SEGMENT_DISPLAY_PRIORITY,                       0x806, 0x806, -1, -1, -1, NONE,    -) \
    X(CGI_EL_SEGMENT_PICK_PRIORITY,                          0x807, 0x807, -1, -1, -1, NONE,    -) \
    X(CGI_EL_COPY_SEGMENT_3D,                                0x8FD, 0x8FD, -1, -1, -1, BUILT,   emd_cpyseg3d) \
    X(CGI_EL_INQ_CURRENT_POSITION,                           0x8FE, 0x8FE, -1, -1, -1, PENDING, emdq_curp) \
    X(CGI_EL_INQ_INSERTED_OBJECT_EXTENT,                     0x8FF, 0x8FF, -1, -1, -1, PENDING, emdq_ioe) \
    X(CGI_EL_PEL_ARRAY,                                      0x901, 0x901, -1, -1, -1, PENDING, emd_pa) \
    X(CGI_EL_DRAW_MODE,                                      0x906, 0x906, -1, -1, -1, PENDING, emds_dm) \
    X(CGI_EL_BITMAP_FOREGROUND_COLOUR,                       0x907, 0x907, -1, -1, -1, NONE,    -) \
    X(CGI_EL_FILL_BITMAP,                                    0x908, 0x908, -1, -1, -1, NONE,    -) \
    X(CGI_EL_TWO_OPERAND_BLT,                                0x909, 0x909, -1, -1, -1, NONE,    -) \
    X(CGI_EL_THREE_OPERAND_BLT,                              0x90A, 0x90A, -1, -1, -1, NONE,    -) \
    X(CGI_EL_CREATE_BITMAP,                                  0xA02, 0xA02, -1, -1, -1, NONE,    -) \
    X(CGI_EL_DELETE_BITMAP,                                  0xA03, 0xA03, -1, -1, -1, NONE,    -) \
    X(CGI_EL_DRAW_BITMAP,                                    0xA04, 0xA04, -1, -1, -1, NONE,    -) \
    X(CGI_EL_DISPLAY_BITMAP,                                 0xA05, 0xA05, -1, -1, -1, NONE,    -) \
    X(CGI_EL_INQ_ERROR_STACK,                                0xF01, 0xF01, -1, -1, -1, NONE,    -) \
    X(CGI_EL_POP_ERROR_STACK,                                0xF02, 0xF02, -1, -1, -1, BUILT,   emd_popes) \
    X(CGI_EL_EMPTY_ERROR_STACK,                              0xF03, 0xF03, -1, -1, -1, NONE,    -)

/* The element codes. */
#define TWEM_ELEMENT_CODE(name, code20, code1x, counterClass, counterIndex, supportWord, handlerKind, handler) \
    name = code20,
/* Each row expands to one enumerator and its other six columns are dropped, so the - handlers
   never reach the compiler. The row for POLYLINE gives CGI_EL_POLYLINE = 0x401, class 4 and id 1.
   The highest code, 0xF03, fits the signed 16-bit operation argument of BufData. C and C++ accept
   two enumerators with the same value, so a repeated code20 compiles here without an error and the
   uniqueness of the codes rests on keeping the rows in order. The comma after the last enumerator
   is valid from C99 and C++11 on. The helper macro must stay defined until this line, because the
   catalogue expands here and not where it is defined. */
enum CgiElementCode { TWEM_ELEMENT_CATALOGUE(TWEM_ELEMENT_CODE) };
#undef TWEM_ELEMENT_CODE

#endif
