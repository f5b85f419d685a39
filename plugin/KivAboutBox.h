#pragma once
// The about box of the about selector: a modal alert whose title, notice and button texts
// come localised from the host's utilities suite (KivHostSuites.h), acquired through the
// current call's basic suite and released again afterwards. A text the host cannot give
// is the default part of its localisation key. The notice is shown as it stands. The
// suite is released after the alert has closed.

inline constexpr const char* kKivAboutTitleKey = "@@@/3DEngine/AboutTitle=Marvane 3D Engine";
inline constexpr const char* kKivAboutNoticeKey =
    "@@@/3DEngine/AboutNotice=Renders the 3D layers of the document: interactively with "
    "OpenGL, in final quality with its own ray tracer, and in texture space for painting "
    "on 3D models.";
inline constexpr const char* kKivAboutButtonKey = "@@@/3DEngine/OKButton=OK";

void DoAbout();

// The text after the first "=" of a localisation key; the whole text when it has none.
const char* KivLocalizationKeyDefault(const char* key);
