// The print panel and the progress sheet as GTK 3 windows on the main queue's thread.
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <cmath>
#include <memory>
#include <string>

#include "util/CLogger.h"
#include "wrapper/print/PLCupsPrinting.h"
#include "wrapper/print/PLMainQueue.h"
#include "wrapper/print/PLPrintSettingPanel.h"
#include "wrapper/print/PLPrinter.h"

namespace pelor::sdk::rendering::OCWrapper {

namespace {

// GTK starts on the main thread the first time a window is wanted; without a display it
// cannot, and no window is ever shown.
bool GtkReady() {
    // The static makes the attempt once and keeps its result, so a display that appears later is
    // not noticed. gtk_init_check reports a missing display, where gtk_init would end the process.
    static const bool ready = gtk_init_check(nullptr, nullptr);
    return ready;
}

// The host's focused window, else its first window, else none.
GtkWindow* ParentWindow() {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* parent = nullptr;
    for (GList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        // Hidden windows are in the list too. Skipping them also keeps a window that is still
        // being built from being chosen as its own parent.
        if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
        if (gtk_window_is_active(window)) {
            parent = window;
            break;
        }
        if (!parent) parent = window;
    }
    // Only the list belongs to the caller; the windows in it are not referenced and must not be
    // released.
    g_list_free(windows);
    return parent;
}

// The sizes come from different units and roundings, so equality allows half a point: 595.28 and
// 595 match, 595 and 612 do not.
bool SameSize(double a, double b) {
    return std::fabs(a - b) < 0.5;
}

// The panel is held weakly, so an open window does not keep it alive, and each callback locks it
// before use. A window pointer is null whenever that window does not exist, which the destructor
// and the update methods rely on.
class PLGtkPanelBackEnd : public IPLPanelBackEnd {
public:
    // The last holder of a panel may let it go on any thread; its windows go on the main one.
    ~PLGtkPanelBackEnd() override {
        // The pointers are copied because the queued task may run when this object is already
        // gone.
        GtkWidget* dialog = m_Dialog;
        GtkWidget* sheet = m_Sheet;
        if (!dialog && !sheet) return;
        // The response handler has this object as its data, so it is cut off before the dialog is
        // destroyed later.
        if (dialog) g_signal_handlers_disconnect_by_data(dialog, this);
        PLMainQueue::RunAsync([dialog, sheet] {
            if (dialog) gtk_widget_destroy(dialog);
            if (sheet) gtk_widget_destroy(sheet);
        });
    }

    // This returns once the dialog is shown; the outcome arrives later through OnResponse and
    // PrintPanelDidEnd. The address of info is kept and written on acceptance, so info must
    // outlive the dialog.
    void BeginPrintPanel(std::weak_ptr<PLPrintSettingPanel> panel, uint32_t options,
                         PLPrintInfo& info) override {
        m_Panel = panel;
        m_Info = &info;
        if (!GtkReady()) {
            TAVO_LOG(LOG_LEVEL_ERROR, "BeginPrintPanel : %s", "no display for the print panel");
            // Without a window no response would ever come, so the end is reported as a cancel,
            // through the main queue and not from inside this call.
            PLMainQueue::RunAsync([panel] {
                if (auto held = panel.lock()) held->PrintPanelDidEnd(0);
            });
            return;
        }
        m_Dialog = gtk_print_unix_dialog_new("Print", ParentWindow());
        GtkPrintUnixDialog* dialog = GTK_PRINT_UNIX_DIALOG(m_Dialog);

        GtkPrintSettings* settings = gtk_print_settings_new();
        if (info.printer) gtk_print_settings_set_printer(settings, info.printer->name.c_str());
        gtk_print_settings_set_n_copies(settings, info.copies > 0 ? info.copies : 1);
        gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
        gtk_print_unix_dialog_set_settings(dialog, settings);
        // The dialog has taken what it needs from the settings, so only the reference made here is
        // dropped.
        g_object_unref(settings);
        // Without a full paper size the dialog keeps its own page setup.
        if (info.paper.width > 0 && info.paper.height > 0) {
            const std::string name = info.paper.name.empty() ? "custom" : info.paper.name;
            GtkPaperSize* size = gtk_paper_size_new_custom(
                name.c_str(), name.c_str(), info.paper.width, info.paper.height, GTK_UNIT_POINTS);
            GtkPageSetup* setup = gtk_page_setup_new();
            gtk_page_setup_set_paper_size(setup, size);
            gtk_print_unix_dialog_set_page_setup(dialog, setup);
            g_object_unref(setup);
            gtk_paper_size_free(size);
        }

        int capabilities = 0;  // the page ranges are always shown
        if (options & TAVOPrintPanelShowsCopies) {
            capabilities |= GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE;
        }
        if (options & TAVOPrintPanelShowsScaling) capabilities |= GTK_PRINT_CAPABILITY_SCALE;
        if (options & TAVOPrintPanelShowsPreview) capabilities |= GTK_PRINT_CAPABILITY_PREVIEW;
        gtk_print_unix_dialog_set_manual_capabilities(
            dialog, static_cast<GtkPrintCapabilities>(capabilities));
        // Either option is enough, as GTK has one embedded page setup for both paper size and
        // orientation.
        gtk_print_unix_dialog_set_embed_page_setup(
            dialog, (options &
                     (TAVOPrintPanelShowsPaperSize | TAVOPrintPanelShowsPageSetupAccessory)) != 0);
        gtk_print_unix_dialog_set_support_selection(
            dialog, (options & TAVOPrintPanelShowsPrintSelection) != 0);
        g_signal_connect(m_Dialog, "response", G_CALLBACK(OnResponse), this);
        gtk_widget_show(m_Dialog);
    }

    // The texts come from the panel, so without it, or without a display, no sheet appears and the
    // later text updates do nothing.
    void BeginProgressSheet(std::weak_ptr<PLPrintSettingPanel> panel) override {
        auto held = panel.lock();
        if (!held || !GtkReady()) return;
        m_Panel = panel;
        m_Sheet = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* sheet = GTK_WINDOW(m_Sheet);
        gtk_window_set_title(sheet, held->PrintingMessage().c_str());
        gtk_window_set_decorated(sheet, FALSE);
        gtk_window_set_resizable(sheet, FALSE);
        gtk_window_set_default_size(sheet, 300, 170);
        // The new sheet is not visible yet, so ParentWindow passes over it and finds a window of
        // the host.
        if (GtkWindow* parent = ParentWindow()) {
            gtk_window_set_transient_for(sheet, parent);
            gtk_window_set_position(sheet, GTK_WIN_POS_CENTER_ON_PARENT);
        }
        GtkWidget* fixed = gtk_fixed_new();
        gtk_widget_set_size_request(fixed, 300, 170);
        // The frames count y from the bottom; GTK counts from the top.
        auto place = [fixed](GtkWidget* widget, int x, int y, int width, int height) {
            gtk_widget_set_size_request(widget, width, height);
            // The message with y 134 and height 20 lands at 170 - 134 - 20 = 16 from the top, the
            // spinner at 44 and the page count at 92. The cancel button, with y -4 and height 50,
            // starts at 124 and reaches 4 below the frame.
            gtk_fixed_put(GTK_FIXED(fixed), widget, x, 170 - y - height);
        };
        m_Message = gtk_label_new(held->PrintingMessage().c_str());
        place(m_Message, 0, 134, 300, 20);
        GtkWidget* spinner = gtk_spinner_new();
        place(spinner, 130, 86, 40, 40);
        gtk_spinner_start(GTK_SPINNER(spinner));
        m_Pages = gtk_label_new(held->PageProgress().c_str());
        place(m_Pages, 0, 58, 300, 20);
        GtkWidget* cancel = gtk_button_new_with_label(held->CancelButtonTitle().c_str());
        place(cancel, 0, -4, 300, 50);  // GtkFixed places nothing left of its edge
        g_signal_connect(cancel, "clicked", G_CALLBACK(OnCancel), this);
        gtk_container_add(GTK_CONTAINER(m_Sheet), fixed);
        gtk_widget_show_all(m_Sheet);
    }

    // Does nothing while no sheet is open, so progress may be reported before it appears or after
    // it has ended.
    void ShowMessage(const std::string& text) override {
        if (m_Message) gtk_label_set_text(GTK_LABEL(m_Message), text.c_str());
    }
    void ShowPageProgress(const std::string& text) override {
        if (m_Pages) gtk_label_set_text(GTK_LABEL(m_Pages), text.c_str());
    }
    void EndProgressSheet() override {
        // Destroying the window destroys the labels inside it, so all three pointers are cleared
        // together. A second call then finds nothing to do.
        if (m_Sheet) gtk_widget_destroy(m_Sheet);
        m_Sheet = m_Message = m_Pages = nullptr;
    }

private:
    // The click only passes the cancel on; the sheet stays until EndProgressSheet is called.
    static void OnCancel(GtkButton*, gpointer self) {
        auto panel = static_cast<PLGtkPanelBackEnd*>(self)->m_Panel.lock();
        if (panel) panel->PushCancel();
    }

    // Any response but OK, closing the window included, counts as a cancel and leaves the print
    // info as it was.
    static void OnResponse(GtkDialog* dialog, gint response, gpointer data) {
        auto* self = static_cast<PLGtkPanelBackEnd*>(data);
        const bool accepted = response == GTK_RESPONSE_OK;
        // The choices are read while the dialog still exists, since they live in its widgets.
        if (accepted) self->ReadBack(GTK_PRINT_UNIX_DIALOG(dialog));
        gtk_widget_destroy(GTK_WIDGET(dialog));
        // Cleared before the panel is told, because that call may lead to the release of this
        // object, whose destructor would otherwise destroy the dialog again. Nothing of self is
        // used after it.
        self->m_Dialog = nullptr;
        if (auto panel = self->m_Panel.lock()) panel->PrintPanelDidEnd(accepted ? 1 : 0);
    }

    // The choices of the panel into the print info: the printer and its paper as CUPS knows
    // them, copies, the range, the scale and the sides.
    void ReadBack(GtkPrintUnixDialog* dialog) {
        PLPrintInfo& info = *m_Info;
        PLCupsPrinting cups;
        if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog)) {
            const std::string name = gtk_printer_get_name(printer);
            // The old printer is dropped first, so a chosen printer that CUPS does not list, such
            // as a print-to-file entry, leaves none set.
            info.printer.reset();
            for (const PLPrinterInfo& queue :
                 cups.GetPrinters().value_or(std::vector<PLPrinterInfo>{})) {
                if (queue.name == name) info.printer = queue;
            }
        }
        if (GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(dialog)) {
            GtkPaperSize* size = gtk_page_setup_get_paper_size(setup);
            const double width = gtk_paper_size_get_width(size, GTK_UNIT_POINTS);
            const double height = gtk_paper_size_get_height(size, GTK_UNIT_POINTS);
            // The chosen queue's paper of that size, for its media name and margins: the one
            // preset when the queue has it, else one with the preset's kind of margins, else
            // the first of that size.
            const PLPaper preset = info.paper;
            // This stands when no printer is set or its queue has no paper of that size: the
            // dialog's own name and size, without margins from the queue.
            PLPaper chosen{gtk_paper_size_get_name(size), width, height};
            int best = 0;
            const auto papers = info.printer ? cups.GetPapers(info.printer->name)
                                             : std::optional<std::vector<PLPaper>>();
            for (const PLPaper& paper : papers.value_or(std::vector<PLPaper>{})) {
                if (!SameSize(paper.width, width) || !SameSize(paper.height, height)) continue;
                const int rank = paper.name == preset.name                   ? 3
                                 : paper.HasMargins() == preset.HasMargins() ? 2
                                                                             : 1;
                // Only a higher rank replaces the choice, so the first paper of equal rank wins.
                // Ranks 1, 2, 2 in list order pick the second paper, and a later 3 would still
                // replace it.
                if (rank > best) {
                    best = rank;
                    chosen = paper;
                }
            }
            info.paper = chosen;
        }
        GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
        info.copies = gtk_print_settings_get_n_copies(settings);
        // All pages is the starting value; only an explicit range with at least one entry replaces
        // it.
        info.pageRange = PLPageRange{true, 1, 1};
        if (gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_RANGES) {
            gint count = 0;
            GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &count);
            // GTK counts pages from 0 and the print info from 1: pages 2 to 5 arrive as 1 and 4.
            // Several ranges become one span from the first start to the last end.
            if (count > 0) info.pageRange = {false, ranges[0].start + 1, ranges[count - 1].end + 1};
            g_free(ranges);
        }
        const double scale = gtk_print_settings_get_scale(settings);
        // GTK gives a percentage, so 50 becomes 0.5. A value of 0 or less keeps the factor already
        // in the print info.
        if (scale > 0) info.scalingFactor = scale / 100.0;
        switch (gtk_print_settings_get_duplex(settings)) {
            // Horizontal is GTK's name for turning on the long edge, which SidesOption later sends
            // as the two-sided portrait keyword.
            case GTK_PRINT_DUPLEX_HORIZONTAL:
                info.sides = kPLDuplexNoTumble;
                break;
            case GTK_PRINT_DUPLEX_VERTICAL:
                info.sides = kPLDuplexTumble;
                break;
            default:
                info.sides = kPLDuplexNone;
                break;
        }
        // Unlike the page setup, the settings were handed over with a reference of their own,
        // which is released here.
        g_object_unref(settings);
    }

    std::weak_ptr<PLPrintSettingPanel> m_Panel;
    // Borrowed from the caller of BeginPrintPanel and read only when a dialog is accepted.
    PLPrintInfo* m_Info = nullptr;
    GtkWidget* m_Dialog = nullptr;
    GtkWidget* m_Sheet = nullptr;
    // Both labels belong to the sheet's widget tree and are never destroyed on their own.
    GtkWidget* m_Message = nullptr;
    GtkWidget* m_Pages = nullptr;
};

}  // namespace

// The concrete class stays private to this place; callers own the result and reach it only through
// the interface.
std::unique_ptr<IPLPanelBackEnd> PLMakeGtkPanelBackEnd() {
    return std::make_unique<PLGtkPanelBackEnd>();
}

}  // namespace pelor::sdk::rendering::OCWrapper
