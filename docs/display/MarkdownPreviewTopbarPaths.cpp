/*
 * Turns an icon name into a vector path, using a table of drawings built into the program as text.
 * createPath brings the requested name into the table's form, walks the rows, decodes the matching
 * one and returns the path by value; a name with no row gives an empty path. The table never
 * changes, but createPath also records its names in ids on the way. Both methods walk the whole
 * table, so a new icon needs only a new row.
 */
#include "docs/display/MarkdownPreview.h"

namespace vantor
{

namespace
{

// Our own drawings (tools/artwork/icons/MarkdownPreview.txt) in their stored
// form: JUCE's path data as memory-block base-64 text.
struct StoredIcon
{
    // Compared exactly, including case, with the output of getSanitizedName. It must therefore be
    // written in the form that function returns; a row named "Search" could not match a request
    // that has been turned into "search".
    const char* name;
    // Text that MemoryBlock::fromBase64Encoding can read. JUCE uses its own alphabet and puts the
    // size in front, so the output of an ordinary base-64 tool does not fit here.
    const char* data;
};

// Each drawing is split over several literals only to keep the rows short; the compiler joins them
// into one string. A separator or a lost character between two pieces would change the data, so a
// drawing should be replaced as a whole and not edited by hand. The rows hold nothing but pointers
// to literals, so the table needs no construction at startup. The order of the rows is also the
// order of the names that getIconNames returns.
const StoredIcon storedIcons[] = {
        { "back",
          "84.t0F..........zF...bP...vA0F..fZP...XAwF...SP...XAwF...SP...lAwF...DP...PAwF...SP...n.wF...SP."
          "..HAwF..fZP...HAMVY" },
        { "forward",
          "84.t0F..........zF...bP...vA0F...DP...HAwF...UP...HAwF...UP...n.wF..fZP...PAwF...UP...lAwF...UP."
          "..XAwF...DP...XAMVY" },
        { "search",
          "1212.t0F..........zF...bP...vA0F.PHRP..HD.wF.f3SP...G.wF.f.TP..TG.wF.PHTP..zG.wF.fOTP..fH.wF..yU"
          "P...S.wF.P5UP..zS.wF..AVP..3T.wF..GVP...V.wF.PYWP..fi.wF.PeWP..Jj.wF..jWP..1j.wF..TXP..Hu.wF.fVX"
          "P..7u.wF.fXXP..xv.wF..ZXP..nw.wF..uXP..D9.wF.XvXP...+.wF.XwXP..9+.wF..xXP..d.AwF.v2XP..eGAwF..3X"
          "P..+GAwF.v2XP..eHAwF.v2XP..gHAwF..xXP..hOAwF.XwXP..BPAwF.XvXP..gPAwF..uXP..9PAwF..ZXP..LWAwF.XXX"
          "P..oWAwF.PVXP..DXAwF..TXP..bXAwF..jWP..kcAwF.vdWP..8cAwF.PYWP..PdAwF..GVP..PgAwF.f.VP..ZgAwF.v4U"
          "P..hgAwF..yUP..ngAwF.fOTP..7hAwF..HTP.fAiAwF.P.TP.fEiAwF.f3SP..HiAwF.PHRP..eiAwF.P.RP..fiAwF.P3Q"
          "P..eiAwF.v2QP..eiAwF.fGPP..HiAwF..+OP.fEiAwF.fuOP.fAiAwF..gOP..7hAwF..ZLP..ngAwF.fKLP.fggAwF..9K"
          "P..YgAwF..xKP..PgAwF.fMIP..PdAwF.fAIP..6cAwF..3HP..kcAwF..fEP..bXAwF..LEP..BXAwF..7DP..mWAwF..vD"
          "P..LWAwF..HBP..9PAwF..8AP..fPAwF..0AP..APAwF..vAP..hOAwF..BAP..gHAwF...AP..AHAwF..BAP..gGAwF..BA"
          "P..eGAwF..vAP..d.AwF..0AP..7+.wF..8AP..99.wF..HBP..D9.wF..vDP..nw.wF..8DP..tv.wF..NEP..3u.wF..fE"
          "P..Hu.wF..3HP..1j.wF.fBIP..Fj.wF.fMIP..fi.wF..xKP...V.wF..+KP..vT.wF.fLLP..vS.wF..ZLP...S.wF..gO"
          "P..fH.wF..vOP..zG.wF.f+OP..TG.wF.fGPP...G.wF.v2QP..HD.wF.v+QP...D.wF.vGRP..HD.wF.PHRP..HD.MVa..g"
          "HAA.vWBDa..OBAA..cBDa..v5.A.XsBDa..Tx.A.PICDa..Vq.A..qCDa..Pm.A.7HDDa..Dl.A..fDDa..Pm.A.D2DDa..V"
          "q.A.fJEDa..Tx.A.XaEDa..v5.A.ToEDa..OBAA.fwEDa...HAA.3yEDa..wMAA.fwEDa..nRAA.ToEDa..1VAA.XaEDa..U"
          "ZAA.fJEDa..XbAA.D2DDa..9bAA..fDDa..XbAA.7HDDa..UZAA..qCDa..1VAA.PICDa..nRAA.XsBDa..wMAA..cBDa..."
          "HAA.PXBzXsA.zaED..2WPhA.fRED.vQWP..nTAA.LkED.PuUP..8VAIF.vTVP..nTAA.bzED..JUP..beAA.zaEDa..HqAA."
          "faFjX.fRrAA.LfFD.nDaP..8oAA.frFD..xZPhA.zmFD.nDaP..CnAA.JwFD..tYP..HqAwF.PuUP..beAMVY" },
        { "home",
          "120.t0F..........zF...bP...vA0F...TP...H.wF..PaP...NAwF..vYP...NAwF..vYP...pAwF..fVP...pAwF..fVP"
          "...bAwF..fQP...bAwF..fQP...pAwF...IP...pAwF...IP...NAwF...7O...NAMVY" },
        { "drag",
          "237.t0F..........zF...bP...vA0F...TP...v+vF...XP...r.wF.vLUP...r.wF.vLUP..MKAwF..PYP..MKAwF..PYP"
          "....AwF..PaP...PAwF..PYP...fAwF..PYP..yTAwF.vLUP..yTAwF.vLUP...kAwF...XP...kAwF...TP...sAwF...PP"
          "...kAwF.PyRP...kAwF.PyRP..yTAwF...KP..yTAwF...KP...fAwF...7O...PAwF...KP....AwF...KP..MKAwF.PyRP"
          "..MKAwF.PyRP...r.wF...PP...r.MVY" },
        { "select",
          "2116.t0F..........zF...bP...vA0F...SP...f.IF...SP..LW.A.L2DD...DP...PAA...AjX..MRAA...AD...UP..L"
          "W.A..PED...HPrA..PED...ZPhA..PED.nQZP..MRAA..nFD...TP...pAIF.vbSP...pAA..vDD.nQZP...LAA..fFDa..."
          "LAA...BzXsA.7FDD.f+HPhA.P7CD..6HP..t6.A.v9AD.f.OP..7V.IF..EOP..HN.A.T.DD..2AP..QBAA.Pf.Da..wIAA."
          "Pn.Da..JJAA..o.Da..iJAA.Pp.Da..7JAA.Pr.Da..RKAA.vt.Da..RPAA.vVADa..oPAA..ZADa..9PAA.fcADa..QQAA."
          "vgADa..iQAA.flADa..xQAA.fqADa...RAA..wADa..KRAA.v1ADa..TRAA.v7ADa..URAA.f8ADa..0SAA.vlBDa..sSAA."
          "viBDa..hSAA.3fBDa..USAA.HdBDa..ESAA.naBDa..zRAA.PYBDa..gRAA.HWBDa..LRAA.PUBDa..1QAA.nSBDa..eQAA."
          "PRBDa..GQAA.PQBDa..tPAA.fPBDa..TPAA.HPBDa..6OAA..PBDa..gOAA.PPBDa..HOAA.vPBDa..uNAA.nQBDa..WNAA."
          "vRBDa..ANAA.PTBDa..qMAA..VBDa..WMAA..XBDa..EMAA.HZBDa..zLAA.nbBDa..lLAA.PeBDa..ZLAA.HhBDa..PLAA."
          ".kBDa..KLAA.vlBDa..qMAA.f8ADa..yMAA.f2ADa..9MAA.vwADa..KNAA.PrADa..aNAA.PmADa..rNAA.fhADa..+NAA."
          "PdADa..TOAA.fZADa..pOAA.PWADa..tOAA.vVADa..tTAA.vt.Da..EUAA.Pr.Da..cUAA.Pp.Da..1UAA.vn.Da..OVAA."
          "Pn.Da..ucAA.Pf.jX..6eAA.vc.D.vNXP..HN.A.9CFD..uEPhA.RDFD..6GP..OfAA.vNBD.PjWP..9i.wF..4UP..3j.wF"
          ".PMUP..nm.wF.P8TP..Tt.wF.P6TP..Du.wF.f3TP..xu.wF.P0TP..dv.wF.PwTP..Fw.wF..sTP..rw.wF.PnTP..Nx.wF"
          "..iTP..rx.wF.fcTP..Fy.wF.vWTP..by.wF.vQTP..ry.wF.fKTP..3y.wF..ETP..9y.wF.v9SP...z.wF.P3SP..7y.wF"
          "..xSP..zy.wF.vqSP..ly.wF.vkSP..Ty.wF.PfSP..7x.wF.vZSP..fx.wF.vUSP...x.wF.PQSP..dw.wF..MSP..1v.wF"
          ".fISP..Lv.wF.fFSP..du.wF..DSP..vt.wF.vBSP..Tt.wF.vxRP..nm.wF..GRP..3j.wF.vaPP..9i.MVa..QBAA.9qFj"
          "X..E.AA.RrFD..EOP..OpAA.HvCD.HRZPhA.3tCD.n.ZP..D+.A.TbFD.vaPP.f.mAwF..GRP..xlAwF.vxRP..FlAwF.vBS"
          "P..ajAwF.vDSP..OjAwF.fGSP.fCjAwF.vJSP.f3iAwF.vNSP.ftiAwF..SSP..kiAwF.vWSP.fbiAwF..cSP..UiAwF.fhS"
          "P.fNiAwF.PnSP..IiAwF.PtSP..EiAwF.fzSP..BiAwF..6SP.f.iAwF.PATP...iAwF.vGTP..AiAwF..NTP..CiAwF.PTT"
          "P.fFiAwF.PZTP..KiAwF.veTP..QiAwF.PkTP..XiAwF.PpTP..fiAwF.vtTP.fniAwF..yTP.fxiAwF.f1TP..8iAwF.f4T"
          "P.fHjAwF..7TP..TjAwF.P8TP..ajAwF.PMUP..FlAwF..4UP..xlAwF.PjWP.f.mAIF.vCXP..EmAA.RDFD.n.ZP.f+fAA."
          "hjFjX..6fAA.7nFD.v9WP.fDqAA.71ED.3uZPrA.7XED.3qZPrA.XWED.fqZPrA.zUED.3pZPrA.PTED.3oZPrA.3RED.nnZ"
          "PrA.39DD.nTZPrA.b8DD..SZPrA.H7DD.PQZPrA.75DD.HOZPrA.z4DD.vLZPrA.33DD.PJZPrA..3DD.fGZPrA.T2DD.nDZ"
          "PrA.v1DD.nAZPrA.r1DD.PAZPrA.rvDD.PYYPrA.LwDD.PbYPrA.3wDD.HeYPrA.rxDD.3gYPrA.ryDD.XjYPrA.vzDD.vlY"
          "PrA.70DD.3nYPrA.P2DD.vpYPrA.n3DD.XrYPrA.D5DD.vsYPrA.j6DD.vtYPrA.H8DD.fuYPrA.v9DD.3uYPrA.T.ED..vY"
          "PrA.7AED.vuYPrA.fCED.PuYPrA.DEED.XtYPrA.jFED.PsYPrA.7GED.vqYPrA.TIED..pYPrA.jJED..nYPrA.rKED.3kY"
          "PrA.vLED.XiYPrA.nMED.vfYPrA.XNED.3cYPrA..OED..aYPrA.TOED.PYYPrA.TIED.PAZPrA.zHED.PDZPrA.HHED.HGZ"
          "PrA.TGED.3IZPrA.TFED.XLZPrA.PEED.vNZPrA.DDED.3PZPrA.vBED.vRZPrA.XAED.XTZPrA.HAED.nTZPrA.HsDD.nnZ"
          "PrA.rqDD.3oZPrA.LpDD.3pZPrA.nnDD.nqZPrA.DmDD.3qZPrA.DIDD.3uZPi0F..fQP..MSAIF.vCQP..MSAA.LKDD.PbT"
          "P..yBAA...EjX..yBAA.73DD.vCQP..yLAA..XDD.vLSPrA..nED.vLSPhA.DuED.vLSP..McAA.73DD.PSWP...PAIF.PSW"
          "P..wQAA.DuED.PyTP...ZAA.zLEDa...FAA.zLEzXkA" },
        { "sun",
          "1154.t0F..........zF...bP...vA0F...TP...7.IF.fdVP...7.A..DFD.fgQP...gAA...EjX...gAA.nmED.fdVP..."
          "gAA...ED..PXPhA.XXDD..PXP...7.A.nmED...OP...PAIF...OP..FFAA.XXDD...OP...PAA..vCzXsA..vDD...7OhA."
          ".vDD..L2O..yMAA...7C...TP....+HF.PiTP....+...PED..L2O...TAA...+Ca...TAA..PBjX...TAA.ngBD.PiTP..."
          "r.A...ED...KPhA.L2DD...KP...LAA.ngBD...SP...j.wF...SP...v+LVa...LAA..bFjX...LAA.lWFD.vbSP...kAA."
          "..ED..PYPhA.zHED..PYP...TAA.lWFD...UP...mAwF...UP...sAIF...UP.fFtAA.zHED..vaP...PAA..7FjX..yMAA."
          ".7FD...SP.fFtAA..vDD..PaPrA..vDD..vYPi0F...7O...TAIF..L2O...TAA...7C.PiTP....+....EjX....+..L2DD"
          "..L2O...LAA...+C...SPrA..PBD...SPhA.ngBD...SP...r.A.L2DD...KP...PAIF...KP..MRAA.ngBD...UP...j.A."
          ".PEDa...v+...PEzXsA..bFD...UPhA.lWFD...UP...kAA.zHED..PYP...PAIF..PYP..yMAA.lWFD...SP...mAA..vDD"
          "a...sAA..vDjX.fFtAA..vDD..vaP..yMAA..7FD...TPhA..7FD.PiTP.fFtAA..PED..PaP...TAwF..vYP...TAMVa..T"
          "d.A.3oBjX..DX.A.XcBD..AFP..Ph.A.P4AD..kGPhA..IBD..AFP..Vm.A.PfAD.fmJP..Td.wF..zNP..7u.IF..lOP..D"
          "y.A.f4CD.fBNP..P6.A..sCjX..J3.A.f4CD..wLP..X9.A.v+BD..zNPrA.P4AD.fmJPi0F..SXP..AjAIF.fFXP..OiAA."
          "nAFD.XeXP..LgAA.vDFjX.f8gAA.nAFD.vyXP..ZfAA.DPFD..SXPrA.1fFD.HVYPhA.9iFD.nhYP.f+nAA.vcFD.XCZP.fM"
          "nAIF..2YP.f+nAA.pXFD.3OZP.fXkAA.1fFDa..LgAA.DPFzXsA.3oBD.XCZPhA.XcBD.3OZP..Ph.A.9iFD..kGP.fMnAIF"
          "..AFP..bmAA.PfAD.nhYP..Td.A.hUFDa..7u.A.vDFjX..Dy.A.nAFD.fBNP..ZfAA..sCD..SXPhA.f4CD.XeXP..X9.A."
          "7LFD..zNP..AjAwF.fmJP.fMnAMVa..AjAA..sCjX..OiAA.f4CD.XeXP..X9.A.vDFD..zNPhA.nAFD.fBNP..ZfAA.PLCD"
          "..SXP..7u.wF.HVYP..Td.IF.nhYP..DX.A.vcFD..AFP.fMnAA.P4AjX.f+nAA..IBD.3OZP..Vm.A.1fFD.fmJPrA.DPFD"
          "..zNPiUF" },
        { "night",
          "1326.t0F..........zF...bP...vA0F..fUP...H.wF..fUP...H.wF.PUUP..LK.wF.fEUP..PP.wF..2TP..jU.wF.foT"
          "P..7Z.wF..cTP..Rf.wF.vQTP..Ji.wF.fGTP..Fl.wF.v9SP..Fo.wF..2SP..Hr.wF.fvSP..Nu.wF.PqSP..Xx.wF.PmS"
          "P..h0.wF.fjSP..t3.wF..iSP..56.wF.vhSP..F+.wF..jSP..IAAwF.PlSP..uBAwF..pSP..UDAwF.vtSP..4EAwF..0S"
          "P..cGAwF.f7SP..+HAwF..ETP..eJAwF.vNTP..9KAwF.vYTP..ZMAwF..lTP..zNAwF..yTP..LPAwF.fAUP..gQAwF.vPU"
          "P..yRAwF..gUP..BTAwF.fxUP..MUAwF.vDVP..UVAwF.vWVP..YWAwF.vqVP..YXAwF.f.WP..UYAwF..VWP..MZAwF..rW"
          "P..AaAwF.XAXP..vaAwF..MXP..ZbAwF.3XXP...cAwF..kXP..gcAwF.XwXP..8cAwF.v8XP..TdAwF.XJYP..ldAwF.HWY"
          "P..ydAwF.3iYP..6dAwF.nvYP..9dAwF.f8YP..7dAwF.PJZP..0dAwF.3VZP..ndAwF.fiZP..WdAwF..vZP...dAwF..vZ"
          "P...dAwF..vZP...dAwF..tZP..mdAwF.vmZP..KfAwF.3fZP..AgAwF.PYZP.f0gAwF..QZP.fnhAwF.HHZP..ZiAwF.n9Y"
          "P.fIjAwF.fzYP..2jAwF..pYP.fhkAwF.vdYP..LlAwF.HSYP..ylAwF..GYP.fWmAwF.f5XP..5mAwF.fsXP.fYnAwF.HfX"
          "P.f1nAwF.XRXP.fPoAwF.XDXP..noAwF.PrWP..8oAwF.POWP.fNpAwF.vwVP.fcpAwF.vSVP.fopAwF.v0UP.fxpAwF.fWU"
          "P.f3pAwF.P4TP..6pAwF.vZTP..6pAwF.f7SP..3pAwF.PdSP.fwpAwF.P.SP.fnpAwF.PhRP..bpAwF..ERP..MpAwF..nQ"
          "P.f5oAwF.fKQP.fkoAwF.fuPP..NoAwF..TPP.fynAwF..yOP..VnAwF..+NP..1mAwF..MNP.fSmAwF..cMP.ftlAwF.ftL"
          "P.fGlAwF..BLP..dkAwF..XKP..xjAwF..vJP.fDjAwF..JJP.fTiAwF..mIP..ihAwF.fFIP..vgAwF..nHP..6fAwF.fLH"
          "P..EfAwF..nGP..ZdAwF..7FP..obAwF..VFP..0ZAwF..1EP...YAwF..bEP..IWAwF..GEP..RUAwF..4DP..YSAwF..wD"
          "P..fQAwF..uDP..lOAwF..yDP..rMAwF..8DP..yKAwF..MEP..6IAwF..iEP..CHAwF..+EP..MFAwF..fFP..XDAwF..HG"
          "P..kBAwF..0GP..z.AwF..THP..L9.wF.fvHP..z5.wF..OIP..h2.wF.fvIP..Xz.wF.fTJP..Tw.wF..6JP..Vt.wF.fiK"
          "P..hq.wF..NLP..1n.wF..6LP..Rl.wF..pMP..1i.wF..aNP..lg.wF.fMOP..7d.wF.v.PP..Da.wF.vaPP..fW.wF.P2P"
          "P..PT.wF.PSQP..XQ.wF..vQP..3N.wF..MRP..rL.wF.vpRP..3J.wF.fHSP..fI.wF.flSP..bH.wF..ETP..vG.wF.PiT"
          "P..bG.wF.vAUP..jG.wF..fUP...H.wF..fUP...H.MVY" },
        { "book",
          "158.t0F..........zF...bP...vA0F...7O...n.IF.flIP..zb.A.nIDD...HP..yLAA.n4BDa..yLAA..jFjX..ZBAA.Z"
          "VFD.flIP..MkAA...+C.n4YPi0F..PaP.flmAIF.XlYP..MkAA.X1ED.nYYP..MSAA..jFDa..MSAA.n4BjX..lcAA...BD."
          "XlYP..zb.A..zFD...JPiUF" },
        { "rebuild",
          "950.t0F..........zF...bP...vA0F..MYP..hOAIF..OYP..HMAA.HXFD..1RP..OmAA.ftDjX..bnAA.fuDD..UZP..DN"
          "AA.vjFD.fGTPrA.DiFD.vGVPrA.5hFD.vNVPrA.rhFD.fUVPrA.ZhFD..bVPrA.RbFD.XGXPrA.3aFD.fJXPrA.ZaFD.fMXP"
          "rA.7ZFD..PXPrA.DQFD.n+XPrA.dPFD.PBYPrA.5OFD.PDYPrA..DFD.vqYPrA.RCFD.3sYPrA.hBFD.vuYPrA.1AFD.HwYP"
          "rA..mED.nIZPrA.XkED.vJZPrA.riED.nKZPrA.7gED.PLZPrA.3AED..SZPrA.H.ED.PSZPrA.T9DD..SZPrA.H9DD..SZP"
          "rA.DdDD.PLZPrA.TbDD.nKZPrA.nZDD.vJZPrA..YDD.nIZPrA.n3CD.HwYPrA.f0CD.fuYPrA.fxCD.nsYPrA..vCD.vqYP"
          "rA.X.CD.PDYPrA.v8BD.3AYPrA.v6BD.n+XPrA.PTBD..PXPrA.HRBD.HMXPrA.PPBD.HJXPrA.3NBD.XGXPrA.vrAD..bVP"
          "rA.fpAD.fUVPrA.vnAD.vNVPrA.fmAD.vGVPrA..ZAD.fGTPrA.fYAD.f.TPrA..ZAD.P4SPrA..ZAD.f3SPrA.fmAD.P3QP"
          "rA.vnAD.PwQPrA.fpAD.fpQPrA.vrAD..jQPrA.3NBD.fhOPrA.fPBD..VOPrA.XRBD..JOPrA.PTBD...OPrA.v6BD.fALP"
          "rA.H9BD..2KPrA.X.CD..uKPrA..vCD..QIPrA.3xCD.fHIPrA.30CD..AIPrA.n3CD.f6HPrA..YDD..yFPrA.nZDD..pFP"
          "rA.TbDD..iFPrA.DdDD..dFPrA.H9DD..nEPrA.3+DD..lEPrA...ED..lEPrA..XED..lEPhA.rgED..lEP..ZZAA.P4AD."
          "flVP...j.IF.flVP..1n.A.rgED..MKP...VAA.PyBDa..OPAA.PyBDa..FIAA.P4BDa..HCAA.nMCDa..76.A.vuCDa..Zy"
          ".A.fLDDa..Tt.A.XjDDa..1r.A...EDa..Tt.A.naEDa..Zy.A.fyEDa..76.A.DDFDa..HCAA.lLFDa..FIAA.rQFDa...P"
          "AA.JSFDa..5VAA.rQFDa..3bAA.lLFDa..AgAA.DDFDa.fIiAA.fyEDa..ajAA.naEDa..zjAA.H9DzXsA..PED..zzOrA.."
          "TFD...IPrA..PED.vLPPiUF" },
        { "edit",
          "137.t0F..........zF...bP...vA0F..fVP...j.wF..vYP...FAwF..fPP...oAwF...FP...oAwF...FP...dAMVa...f"
          "AA...ADa.flhAA.fY+Sb.fljAA..y7C.noYP..X1+vF.nIaP..lk.EG.noaP..ls.A.ZxFD.fYMPrA..nFD...PPiUF" },
        { "lock",
          "855.t0F..........zF...bP...vA0F.fFQP...LAIF.fFQP..aNAA.rIDD.fFTP....AA.nAEjX..J6.A.nAED..yMP..aN"
          "AA.vbCD...SPrA.vbCD...OPrA..cCD..xNPrA.fcCD..kNPrA.3qCD.f6IPrA.nrCD..tIPrA.3sCD.ffIPrA.XuCD..TIP"
          "rA.HwCD..HIPrA.PyCD.f7HPrA.3zCD.f0HPrA.nQDD..jCPrA.7RDD..QCPrA.TTDD...CPrA.zUDD..wBPrA.XWDD..jBP"
          "rA..YDD..ZBPrA.rZDD..SBPrA.T7DD..f.PrA.D9DD..a.PrA.z+DD..Z.PrA.jAED..a.PrA.TCED..e.PrA.rCED..f.P"
          "rA.TkED..SBPrA..mED..ZBPrA.nnED..jBPrA.LpED..wBPrA.rqED...CPrA.DsED..QCPrA.XtED..jCPrA.xBFD.f0HP"
          "rA.VCFD...IPrA.1CFD.fKIPrA.RDFD..XIPrA.nDFD..kIPrA.5DFD..xIPrA.BEFD.f6IPrA.nHFD..kNPrA.vHFD..yNP"
          "rA.zHFD...OPrA.zHFD...SPhA.zHFD.vlSP.fMgAA.nAED...XP..ZPAIF.PYWP..ZPAA.XtED.vlSP..laAA..vDDa..la"
          "AA.XyCDa..HZAA.X1BDa..IVAA..UBDa...PAA.XJBDa..2IAA..UBDa..3EAA.X1BDa..ZDAA.XyCDa..ZDAA..vDzXsA.."
          "PBD..fTPhA..PBD.fYSP..Lq.A..nDD...MP...JAwF..vXP...JAIF.PSYP...JAA..bFD.fYSP...mAA..HEDa...mAA.."
          "bFjX...mAA.zjFD.PSYP...qAA..LFD..vZPrA..PCD..vZPhA.vrBD..vZP...j.A.zjFD...IP...mAMVa...PAA.LSEjX"
          "..CLAA.LSED.vLRP..CXAA.LiDD...WPhA.LiDD.P+WP..CLAA.ZFFD...TP.flgAIF.P+TP.flgAA.zbED.P+WP..MWAA.."
          "vEjX..MWAA.LfED.P+TP..yTAA...ED.vLUPi0F.vrRP...lAwF.PSUP...lAwF.PyTP...dAwF.vLSP...dAMVY" },
};

} // namespace

// Returns a new path on each call, which the caller may scale or clear without affecting later
// requests; the bar relies on this when it loads its search icon again for each layout. Nothing is
// cached, so each call decodes the drawing afresh. For "Search" the key is "search": the first two
// rows only add their names, the third is decoded, and the remaining rows again only add theirs.
juce::Path MarkdownPreview::Topbar::TopbarPaths::createPath (const juce::String& name) const
{
    // A web address is taken as it is; every other name becomes the key of
    // a page name ("Forward" asks for "forward").
    const auto key = MarkdownLink::Helpers::getSanitizedName (name);

    // Stays empty unless a row matches and its data can be read. Callers get no other sign of
    // failure, and filling an empty path draws nothing.
    juce::Path p;

    // There is no early exit after a match, because the rows behind it still have to put their
    // names into ids. Stopping at the match would leave ids with only the names up to that row.
    for (const auto& icon : storedIcons)
    {
        // The duplicate check matters because the bar asks for icons again and again, once per
        // layout for the search icon alone; a plain add would make the list grow by the whole
        // table each time. This also changes ids from a const method, so a call to createPath is
        // not a pure read, and calls from several threads at once would need a lock.
        ids.addIfNotAlreadyThere (icon.name);

        // The empty test comes first, so once a drawing is loaded the names are no longer
        // compared. It also keeps a second row of the same name from being added to the first
        // drawing, since loadPathFromData appends to what the path already holds. If the first
        // such row gave no drawing, the next one would still be tried.
        if (p.isEmpty() && key == icon.name)
        {
            // Needed only while the drawing is read: the path builds its own elements from these
            // bytes, so the block can go at the end of this scope.
            juce::MemoryBlock data;

            // The decoder reports false for text it cannot read as a memory block, and the path
            // then stays empty. The bytes must be in the binary form that Path::writePathToStream
            // produces, which is not the same as the readable text of Path::toString.
            if (data.fromBase64Encoding (icon.data))
                p.loadPathFromData (data.getData(), data.getSize());
        }
    }

    // Handed over in the coordinates it was drawn in. Fitting it to a button or an area is left to
    // the caller, as the bar does with PathHelpers::scalePathIntoArea.
    return p;
}

// Reads the names straight from the table and not from ids, so the answer is complete even before
// the first call of createPath. The list is a new one for each call, and changing it does not
// affect the lookup.
juce::StringArray MarkdownPreview::Topbar::TopbarPaths::getIconNames()
{
    juce::StringArray names;

    // Names are added as they stand, without a duplicate check, so the result has one entry per
    // row, in table order. Each of them can be passed back to createPath as long as the stored
    // name is already in its sanitized form.
    for (const auto& icon : storedIcons)
        names.add (icon.name);

    return names;
}

} // namespace vantor
