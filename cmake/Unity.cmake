# Sources that compile on their own instead of in their target's unity batch. Each declares a file-local
# name (a constant, a helper, a fixture type, a macro) that another source of the same target also
# declares or uses for something else: one translation unit cannot hold both, or, worse, the other source
# would silently see this one's. Rename the clash away to bring a source back into its batch.
if(NOT LUMIVEX_UNITY)
  return()
endif()

set(_unity_alone_src
  res/main_window_resources.cpp
  src/app/logic/file_filters.cpp
  src/app/logic/new_wizard_logic.cpp
  src/app/logic/shell_services.cpp
  src/app/logic/update_check.cpp
  src/app/new_wizard.cpp
  src/app/pellanor_dlg.cpp
  src/app/pellanor_dlg_commands.cpp
  src/app/welcome_dialog.cpp
  src/controls/button_st.cpp
  src/controls/color_selector_st.cpp
  src/controls/image_area_selection.cpp
  src/controls/textured_rich_edit_ctrl.cpp
  src/controls/thumbnail_grid.cpp
  src/controls/xmessage_box.cpp
  src/document/project_reader.cpp
  src/engine/color_token.cpp
  src/engine/gl_functions.cpp
  src/engine/model/imported_model_draw.cpp
  src/engine/pellanor_view_setters.cpp
  src/engine/reflection_pass.cpp
  src/engine/shadow_pass.cpp
  src/engine/shapes/booklet.cpp
  src/engine/shapes/cards.cpp
  src/engine/shapes/rounded_box.cpp
  src/engine/shapes/shape_dispatch.cpp
  src/engine/shapes/shape_primitives.cpp
  src/engine/text/glyph_geometry.cpp
  src/engine/text/text_render.cpp
  src/engine/texture_slot.cpp
  src/foundation/ini_file.cpp
  src/foundation/text_string.cpp
  src/imaging/dib_resample.cpp
  src/imaging/gif_codec.cpp
  src/imaging/image_file_support.cpp
  src/imaging/svg/svg_gradient.cpp
  src/imaging/svg/svg_renderer.cpp
  src/imaging/svg/svg_transform.cpp
  src/output/animation_frames.cpp
  src/output/avi_writer.cpp
  src/output/dialogs/output_dialog_support.cpp
  src/output/dialogs/save_image_dialog.cpp
  src/output/dialogs/save_video_dialog.cpp
  src/output/mp4_libav.cpp
  src/pages/camera_page.cpp
  src/pages/crop_dialog.cpp
  src/pages/design_page.cpp
  src/pages/enter_name_dialog.cpp
  src/pages/gradient_dialog.cpp
  src/pages/light_page.cpp
  src/pages/project_page.cpp
  src/pages/reflection_page.cpp
  src/pages/shadow_page.cpp
  src/pages/transformation_page.cpp
  src/platform/crash_handler.cpp
  src/platform/registry.cpp
)
set(_unity_alone_tests
  tests/app/batch_dialog_test.cpp
  tests/app/language_switch_test.cpp
  tests/app/launcher_progress_test.cpp
  tests/app/new_wizard_test.cpp
  tests/app/pellanor_dlg_test.cpp
  tests/app/project_commands_test.cpp
  tests/app/project_dialogs_test.cpp
  tests/app/shell_windows_test.cpp
  tests/app/splash_screen_ex_test.cpp
  tests/controls/colour_controls_test.cpp
  tests/controls/custom_controls_test.cpp
  tests/controls/edit_ex_test.cpp
  tests/controls/image_area_selection_test.cpp
  tests/controls/list_ctrl_ex_test.cpp
  tests/controls/resizable_dialog_test.cpp
  tests/controls/textured_rich_edit_ctrl_test.cpp
  tests/controls/xmessage_box_test.cpp
  tests/output/dialogs/output_dialogs_test.cpp
  tests/pages/crop_dialog_test.cpp
  tests/pages/gradient_dialog_test.cpp
  tests/pages/project_page_test.cpp
  tests/pages/side_pages_test.cpp
)
list(TRANSFORM _unity_alone_src PREPEND ${CMAKE_SOURCE_DIR}/)
list(TRANSFORM _unity_alone_tests PREPEND ${CMAKE_SOURCE_DIR}/)
set_source_files_properties(${_unity_alone_src} DIRECTORY ${CMAKE_SOURCE_DIR}
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(LUMIVEX_TESTS)
  set_source_files_properties(${_unity_alone_tests} DIRECTORY ${CMAKE_SOURCE_DIR}/tests
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
