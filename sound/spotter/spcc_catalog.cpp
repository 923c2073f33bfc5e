// The voice clips' names: the file of every clip in the "SOUND" folder and the message-table
// text its subtitle shows.
#include "sound/spotter/spotter_local.h"

#include <cstdio>

namespace {

// clang-format off
const char* const kBaseFiles[SPCC_BASE_COUNT] = {
    "RADON1.WAV",   "RADON2.WAV",   "RADON3.WAV",   "RADON4.WAV",   "NOISE1.WAV",
    "NOISE2.WAV",   "RADOFF1.WAV",  "RADOFF2.WAV",  "RADOFF3.WAV",  "RADOFF4.WAV",
    "BEHX.WAV",     "PASSX.WAV",    "RACINX.WAV",   "ISLAPDWN.WAV", "WAITING.WAV",
    "OFFBRAKE.WAV", "OFFSHIFT.WAV", "OFFSTEER.WAV", "ONBRAKE.WAV",  "ONSHIFT.WAV",
    "ONSTEER.WAV",  "QUALSTRT.WAV", "TOP20.WAV",    "TOP10.WAV",    "IN5TH.WAV",
    "BKIN5TH.WAV",  "IN4TH.WAV",    "BKIN4TH.WAV",  "IN3RD.WAV",    "BKIN3RD.WAV",
    "IN2ND.WAV",    "BKIN2ND.WAV",  "IN1ST.WAV",    "BKIN1ST.WAV",  "URLEAD.WAV",
    "GOODJOB.WAV",  "HALFWAY.WAV",  "20TOGO.WAV",   "10TOGO.WAV",   "5TOGO.WAV",
    "2TOGO.WAV",    "1TOGO.WAV",    "1TOWIN.WAV",   "NEXTTIME.WAV", "BRHOME.WAV",
    "UWON.WAV",     "UWON2.WAV",    "GREATJOB.WAV", "DINNER.WAV",   "PACEINX.WAV",
    "SPIN.WAV",     "TROUBLE.WAV",  "ACCIDENT.WAV", "WRECK.WAV",    "BIGMESS.WAV",
    "CARSEVRY.WAV", "CARSTOP.WAV",  "SLOWCAR.WAV",  "WATCHIT.WAV",  "SPINFNT.WAV",
    "CRAHEAD.WAV",  "CRAINFNT.WAV", "DIG.WAV",      "TEST.WAV",     "KEEPUP.WAV",
    "BOTHSIDE.WAV", "HI3WIDE.WAV",  "LO3WIDE.WAV",  "HOLDLINE.WAV", "STL.WAV",
    "CLR.WAV",      "CLRARND.WAV",  "RACINFT.WAV",  "RACINBEH.WAV", "POSFT.WAV",
    "POSBEH.WAV",   "POSFT2.WAV",   "POSFT3.WAV",   "LEADPIT.WAV",  "LEADATSF.WAV",
    "NOW.WAV",      "LEADBEH.WAV",  "LEADFNT.WAV",  "LAPDWN.WAV",   "MINUTE.WAV",
    "POINT.WAV",    "EVEN.WAV",     "N0.WAV",       "N1.WAV",       "N2.WAV",
    "N3.WAV",       "N4.WAV",       "N5.WAV",       "N6.WAV",       "N7.WAV",
    "N8.WAV",       "N9.WAV",       "N10.WAV",      "N11.WAV",      "N12.WAV",
    "N13.WAV",      "N14.WAV",      "N15.WAV",      "N16.WAV",      "N17.WAV",
    "N18.WAV",      "N19.WAV",      "N20.WAV",      "N30.WAV",      "N40.WAV",
    "N50.WAV",      "N60.WAV",      "N70.WAV",      "N80.WAV",      "N90.WAV",
    "WATCHS2.WAV",  "WATCHNOW.WAV", "CLEARPIT.WAV", "GOGOGO.WAV",   "GO6.WAV",
    "KEEPON.WAV",   "N5500.WAV",    "GAUGES.WAV",   "FUELCLOS.WAV", "FUELMORE.WAV",
    "FUELLO.WAV",   "PITIN5.WAV",   "PITIN2.WAV",   "PITIN1.WAV",   "PITNOW.WAV",
    "FUELOUT.WAV",  "RFTIRE.WAV",   "TIREWEAR.WAV", "TAKEEASY.WAV", "DAMLF.WAV",
    "DAMRF.WAV",    "DAMREAR.WAV",  "DAMFNT.WAV",   "DAMBIG.WAV",   "BLOWTIRE.WAV",
    "EXPLTIRE.WAV", "WHEELDAM.WAV", "BLEWENG.WAV",  "BREAKDWN.WAV", "LOSTMOTR.WAV",
    "UALLRGHT.WAV", "TOW.WAV",      "TRUCK.WAV",    "GETTOW.WAV",   "THATSIT.WAV",
    "NOFIX.WAV",    "PITALL.WAV",   "PITRT.WAV",    "PITLEFT.WAV",  "PITFILL.WAV",
    "ENUFGAS.WAV",  "PITSPLSH.WAV", "WEDGEIN.WAV",  "WEDGEOUT.WAV", "PRESSUP.WAV",
    "PRESSDWN.WAV", "SPOILDWN.WAV", "SPOILUP.WAV",  "FIXDAM.WAV",   "LEVDAM.WAV",
    "TAPEON.WAV",   "TAPEOFF.WAV",  "104.WAV",      "1TOGR.WAV",    "GOINGR.WAV",
    "PACEIN.WAV",   "GREEN.WAV",    "GREEN5.WAV",   "YELOUT.WAV",   "RACELINE.WAV",
    "YELSLOW.WAV",  "GOSLOW.WAV",   "PITCLOSE.WAV", "PITOPEN.WAV",  "DONTPASS.WAV",
    "LETBY.WAV",    "BLKFLAG.WAV",  "SRVBLK.WAV",   "UPASSED.WAV",  "USPED.WAV",
    "UENTERD.WAV",  "DQ.WAV",       "BONEHEAD.WAV", "BRAINFD.WAV",  "WHY.WAV",
    "2LAP2.WAV",    "2LAP.WAV",     "WHITEFLG.WAV", "CHECKFLG.WAV", "ITSOVER.WAV",
};

// Clips 195 to 261 on ovals; 213 and 214 are named by the pit speed limit.
const char* const kTrackFiles[SPCC_TRACK_LAST - SPCC_TRACK_FIRST + 1] = {
    "CLO.WAV",     "CLO2.WAV",    "CHI.WAV",     "CHI2.WAV",    "GOLO.WAV",
    "GOHI.WAV",    "KEEPLO.WAV",  "KEEPHI.WAV",  "STAYLO.WAV",  "STAYHI.WAV",
    "CSTHI.WAV",   "CSTLO.WAV",   "SLOWLO.WAV",  "SLOWHI.WAV",  "CLRLO.WAV",
    "CLRHI.WAV",   "2FILEIN.WAV", "2FILEOUT.WAV", nullptr,      nullptr,
    "ONTRACK.WAV", "T1.WAV",      "T2.WAV",      "T3.WAV",      "T4.WAV",
    "T5.WAV",      "T6.WAV",      "T7.WAV",      "T8.WAV",      "T9.WAV",
    "T10.WAV",     "T11.WAV",     "T12.WAV",     "T13.WAV",     "1A.WAV",
    "2A.WAV",      "3A.WAV",      "FSTR.WAV",    "BSTR.WAV",    "BSTC.WAV",
    "TRI.WAV",     "TRIIN.WAV",   "TRIOUT.WAV",  "ESSES.WAV",   "ESSESIN.WAV",
    "ESSESOUT.WAV", "MPOND.WAV",  "SHRN.WAV",    "TUNDER.WAV",  "1STR.WAV",
    "FNLSTR.WAV",  "SHRTSTR.WAV", "LONGSTR.WAV", "OLOOP.WAV",   "ILOOP.WAV",
    "STRETCH.WAV", "CSEL.WAV",    "STRIP.WAV",   "HAIRP.WAV",   "HAIRP1.WAV",
    "HAIRP2.WAV",  "STURNS.WAV",  "KINK.WAV",    "INCHUTE.WAV", "NORTHCH.WAV",
    "SOUTHCH.WAV", "INPITS.WAV",
};

// Clips 195 to 210 on road courses.
const char* const kRoadFiles[16] = {
    "CLT.WAV",    "CLT2.WAV",   "CRT.WAV",    "CRT2.WAV",   "GOLT.WAV",   "GORT.WAV",
    "KEEPLT.WAV", "KEEPRT.WAV", "STAYLT.WAV", "STAYRT.WAV", "CSTRT.WAV",  "CSTLT.WAV",
    "SLOWLT.WAV", "SLOWRT.WAV", "CLRLT.WAV",  "CLRRT.WAV",
};
// Entry i belongs to clip 195 + i and must stay in step with kRoadFiles. The numbers have gaps, so
// they are listed rather than computed: clip 198 is entry 3, message 338.
const int16_t kRoadMessages[16] = {332, 334, 336, 338, 340, 341, 342, 343,
                                   344, 345, 346, 348, 350, 352, 354, 355};
// clang-format on

// Lining up on one side of a road course: the right-side and the left-side call.
constexpr const char* kLineUpRight = "2FILERGT.WAV";
constexpr const char* kLineUpLeft = "2FILEFT.WAV";
// These sit between the oval messages for the same clips: trackMessage gives 249 for clip 211 and
// 251 for clip 212.
constexpr int32_t kLineUpRightMessage = 252, kLineUpLeftMessage = 250;

// The message of a base clip: runs of clips follow runs of the table, the table holding a
// truck variant beside some texts that the clips skip.
int32_t baseMessage(SpotterClipId c) {
    // Clips first to last, both included, take consecutive messages starting at message.
    struct Run {
        int16_t first, last, message;
    };
    // Runs must not overlap, as the first match wins. Clips 165 and 166 need runs of their own
    // because their messages, 224 and 223, are in the opposite order.
    static const Run kRuns[] = {
        {10, 49, 56},    {50, 55, 97},    {56, 56, 104},   {57, 57, 106},   {58, 72, 108},
        {73, 73, 124},   {74, 74, 126},   {75, 75, 128},   {76, 76, 130},   {77, 77, 132},
        {78, 82, 134},   {83, 83, 140},   {84, 120, 142},  {122, 137, 179}, {138, 164, 196},
        {165, 165, 224}, {166, 166, 223}, {167, 170, 225}, {171, 189, 230}, {190, 194, 253},
    };
    // Clip 60 falls in the run from 58 to 72, which starts at message 108, so it gives 108 + 2 =
    // 110.
    for (const Run& r : kRuns)
        if (c >= r.first && c <= r.last) return r.message + (c - r.first);
    // Clips 0 to 9 and clip 121 are in no run, so they have no message.
    return -1;
}

// Gives the message of a track clip by its oval meaning. On road courses spccClipMessage handles
// clips 195 to 212 itself and comes here just for the later ones.
int32_t trackMessage(SpotterClipId c) {
    // One message for each of clips 195 to 212, in clip order. The steps between them are uneven,
    // and the last two fall back to 249 and 251, so no single offset would do.
    static const int16_t kFirst[18] = {258, 260, 262, 264, 266, 267, 268, 269, 270,
                                       271, 272, 274, 276, 278, 280, 281, 249, 251};
    if (c >= 195 && c <= 212) return kFirst[c - 195];
    // The two clips without a fixed file name still have fixed messages, 282 and 283.
    if (c == 213 || c == 214) return 282 + (c - 213);
    // This run ends with clip 250 at message 319. The next starts at 321, leaving out 320, and
    // ends with clip 261 at 331, just before the first road message, 332.
    if (c >= 215 && c <= 250) return 284 + (c - 215);
    // The table has a place the clips do not ("in the Carousel.").
    if (c >= 251 && c <= 261) return 321 + (c - 251);
    return -1;
}

// Clips 211 and 212 are always opposite sides, and the sign of the pit side decides which is
// which. With it non-negative 211 is right and 212 left; with it negative they swap. File name and
// message both ask here, so the spoken call and the subtitle agree.
bool lineUpIsRight(SpotterClipId c, bool pitSideNonNegative) {
    return (c == 211) == pitSideNonNegative;
}

} // namespace

// Returns null for a number outside the base set. The names are constants, so the caller must not
// free them.
const char* spccBaseFileName(SpotterClipId clip) {
    return clip >= 0 && clip < SPCC_BASE_COUNT ? kBaseFiles[clip] : nullptr;
}

// Picks the file by the same clip ranges as spccClipMessage; a change to one must be made in the
// other, or a subtitle would no longer match its clip.
const char* spccTrackFileName(SpotterClipId clip, bool roadCourse, bool pitSideNonNegative) {
    if (clip < SPCC_TRACK_FIRST || clip > SPCC_TRACK_LAST) return nullptr;
    // The range check above has already ruled out clips before SPCC_TRACK_FIRST, so the index
    // stays within the 16 road names.
    if (roadCourse && clip <= 210) return kRoadFiles[clip - 195];
    if (roadCourse && (clip == 211 || clip == 212))
        return lineUpIsRight(clip, pitSideNonNegative) ? kLineUpRight : kLineUpLeft;
    // Clips 213 and 214 give null here although they are valid, so a caller has to supply their
    // names itself. From 213 on, road courses use the same files as ovals.
    return kTrackFiles[clip - SPCC_TRACK_FIRST];
}

const char* spccCarFileName(int32_t number) {
    // Each number has its own slot, so a returned name stays valid and is not overwritten by a
    // call for another car. A slot holds 12 characters and the closing zero, which "THECAR99.WAV"
    // fills exactly; three-digit numbers fit because their prefix is the shorter "THCAR".
    static char names[151][13];
    // Number 0 is the pace car and 100 stands for car "00", so neither yields its own digits.
    // Numbers from 101 to 150 are written as they are: 101 becomes "THCAR101.WAV".
    if (number < 0 || number > 150) return nullptr;
    char* n = names[number];
    if (number == 0)
        std::snprintf(n, sizeof names[0], "PACECAR.WAV");
    else if (number < 100)
        std::snprintf(n, sizeof names[0], "THECAR%d.WAV", number);
    else if (number == 100)
        std::snprintf(n, sizeof names[0], "THECAR00.WAV");
    else
        std::snprintf(n, sizeof names[0], "THCAR%d.WAV", number);
    return n;
}

// Returns -1 when a clip has no message. The base set is tested first, because its messages do not
// depend on the kind of track.
int32_t spccClipMessage(SpotterClipId clip, bool roadCourse, bool pitSideNonNegative) {
    if (clip < SPCC_BASE_COUNT) return clip >= 0 ? baseMessage(clip) : -1;
    // There is no lower check here: the index is valid because clips below SPCC_BASE_COUNT have
    // already returned, which needs that count to be at least 195.
    if (roadCourse && clip <= 210) return kRoadMessages[clip - 195];
    if (roadCourse && (clip == 211 || clip == 212))
        return lineUpIsRight(clip, pitSideNonNegative) ? kLineUpRightMessage : kLineUpLeftMessage;
    // Reached by all track clips on ovals and by road-course clips from 213 on; numbers past 261
    // come back as -1.
    return trackMessage(clip);
}
