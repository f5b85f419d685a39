#pragma once
// The base of every printer command of a tool path (KivPrinterCode). A command hands itself
// to a visitor (KivPrinterCodeTraverser) through ProcessTraverser, which calls the visitor's
// OnCommand overload for the command's own class and returns its answer; Duplicate makes a
// deep heap copy of the same class, owned by the caller.
//
// Commands are built by the host and read by the engine on the host's thread only.

class KivPrinterCodeTraverser;

class KivPrinterCodeCommand {
  public:
    KivPrinterCodeCommand() = default;
    KivPrinterCodeCommand(const KivPrinterCodeCommand&) = default;
    KivPrinterCodeCommand& operator=(const KivPrinterCodeCommand&) = default;
    virtual ~KivPrinterCodeCommand() = default;

    // The plain command reaches the visitor's generic handler.
    virtual bool ProcessTraverser(KivPrinterCodeTraverser* traverser);
    virtual KivPrinterCodeCommand* Duplicate() const;
};

// The dispatch and copy of a concrete command class, one line per class: ProcessTraverser
// calls the visitor's handler for Derived, Duplicate copy-constructs a Derived.
template <class Derived, class Base>
class KivPrinterCodeCommandOf : public Base {
  public:
    using Base::Base;
    bool ProcessTraverser(KivPrinterCodeTraverser* traverser) override;
    KivPrinterCodeCommand* Duplicate() const override {
        return new Derived(static_cast<const Derived&>(*this));
    }
};
